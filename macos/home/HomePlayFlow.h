#pragma once
// What the home window does when it is asked to play a camera: the decision alone, from what it
// knows of the camera at that moment.

#include <cstdint>

enum class HomePlayStep {
    OtherTab,        // another tab is shown: nothing
    NotReady,        // the configuration record has not arrived: nothing, no message
    DeletedByOwner,  // a share withdrawn by its owner: a message, the player untouched
    Offline,         // the player stops and offers a retry
    Play,            // connected: the stream starts
    Wake,            // a battery camera online in the cloud: woken and connected first
};

struct HomePlayInputs {
    std::uint64_t viewType = 1;
    bool statusOK = false;  // the camera's configuration record has arrived
    bool isShareDevice = false;
    bool isShareVaild = true;
    std::int64_t cloudOnline = 1;  // the camera's online status from its base record; 2 online
    bool battery = false;          // device type 4 or 5
    int connection = 0;            // the connection record's status; 2 connected
};

HomePlayStep decidePlayFlow(const HomePlayInputs& in);

// Ready to play: online in the cloud and either connected or a battery camera (which is woken).
bool homeCameraIsOnline(std::int64_t cloudOnline, bool battery, int connection);
