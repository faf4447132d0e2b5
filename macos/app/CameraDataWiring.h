#pragma once
// The camera data facade and every link it answers for the layers below and above it: the
// settings and event services it calls, the recording client's and the registry's links, the
// kit's camera questions, the session layer's camera facts, the alert screens' data and the
// settings service's gateway of the loaded orders. The program's main calls it once at start,
// after the registry exists.

void installCameraDataFacade();
