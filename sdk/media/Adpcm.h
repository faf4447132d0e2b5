// IMA ADPCM, this library's variant: every buffer is an independent block
// starting from sample 0 and step index 0, two codes per byte, high nibble first.
#pragma once

#include <cstdint>

class CAdpcm {
  public:
    // length: bytes of PCM; writes length / 4 bytes.
    void ADPCMEncode(const int16_t* pcm, int length, uint8_t* out);
    // length: bytes of codes; writes length * 2 samples.
    void ADPCMDecode(const uint8_t* codes, int length, int16_t* out);
    void EncoderClr() { m_encValue = m_encIndex = 0; }
    void DecoderClr() { m_decValue = m_decIndex = 0; }

  private:
    int32_t m_encValue = 0;
    int32_t m_encIndex = 0;
    int32_t m_decValue = 0;
    int32_t m_decIndex = 0;
};
