// Audio codec library: IMA ADPCM, G.726 (16 kbit/s), G.711 A-law and AAC.
// Flat interface over one AudioManagerTool per handle.
#pragma once

#include <cstdint>

class AudioManagerTool;

extern "C" {

// Version text into buf when len > 220; returns 0x01000008.
int JXAudio_GetSdkVer(char* buf, int len);

// The coder a handle is (the low byte of JXAudio_Create's type).
enum JXAudioType {
    JX_AUDIO_IMA_ADPCM = 1,
    JX_AUDIO_G726 = 2,  // 16 kbit/s
    JX_AUDIO_G711A = 3,
    JX_AUDIO_AAC = 4,
};

// type: a JXAudioType in its low byte. 1 and *handle set, or 0.
int JXAudio_Create(int type, int sampleRate, uint8_t channels, AudioManagerTool** handle);
// Releases the handle; the caller clears its variable.
void JXAudio_Destroy(AudioManagerTool** handle);

// Encodes PCM (inLen bytes of 16-bit samples). *outLen: bytes written.
// ADPCM, G.711: 1. G.726: 1, or -1 when the coder failed. AAC: 1 (a frame
// may or may not have come out: see *outLen), 0 no frame this time, -1 bad
// arguments. 0 for a missing handle, input or output.
int JXAudio_Encode(AudioManagerTool* h, const uint8_t* in, int inLen, uint8_t* out, int* outLen);
int JXAudio_Encode2(AudioManagerTool* h, const uint8_t* in, int inOffset, int inLen, uint8_t* out,
                    int outOffset, int* outLen);

// Decodes to 16-bit PCM. *outLen: the capacity in bytes on entry (a null
// pointer is no capacity), the bytes written on return. -7 when the output
// would not fit (nothing written). AAC: the input bytes consumed or a
// negative code; the others: 1, G.726 the bytes consumed.
int JXAudio_Decode(AudioManagerTool* h, const uint8_t* in, int inLen, uint8_t* out, int* outLen);
// headFlag 0 on an AAC handle: an ADTS head is written into the 7 bytes at
// in + inOffset and the raw frame must follow at in + inOffset + 7.
int JXAudio_Decode2(AudioManagerTool* h, uint8_t headFlag, int sampleRate, uint8_t* in,
                    int inOffset, int inLen, uint8_t* out, int outOffset, int* outLen);

// 7-byte ADTS head (AAC LC, mono) with the frame length as given.
void assembleAACHead(uint8_t* head, int samplingIndex, int frameLength);
}
