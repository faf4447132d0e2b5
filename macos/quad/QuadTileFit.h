#pragma once
// Where a tile's 16:9 video lies in its play area: as high as the area when the area is wider
// than 16:9, else as wide as the area; centred either way.

struct QuadTileFit {
    double x = 0, y = 0, width = 0, height = 0;    // the video view within the play area
    double trackingWidth = 0, trackingHeight = 0;  // the player's tracking area, at (0, 0)
    int resizeWidth = 0, resizeHeight = 0;         // whole numbers handed to the player

    static QuadTileFit fit(double areaWidth, double areaHeight);
};
