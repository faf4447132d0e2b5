// Bit readers over byte buffers: a general MSB-first reader (CBitstream) and a
// reader over an H.265 NAL unit that drops emulation-prevention bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Raised by CBitstream on overrun (value 1) or on a request for more than
// 32 bits (value 0). Never leaves the library: every flat entry catches it.
struct BitstreamError {
    int value;
};

class CBitstream {
  public:
    CBitstream() = default;
    CBitstream(const uint8_t* buffer, uint32_t bitLength) { init(buffer, bitLength); }
    virtual ~CBitstream() = default;

    void init(const uint8_t* buffer, uint32_t bitLength);
    void init(const char* buffer, uint32_t bitLength) {
        init(reinterpret_cast<const uint8_t*>(buffer), bitLength);
    }
    void init(const uint8_t* buffer, int bitLength) {
        init(buffer, static_cast<uint32_t>(bitLength < 0 ? 0 : bitLength));
    }
    void init(const char* buffer, int bitLength) {
        init(reinterpret_cast<const uint8_t*>(buffer), bitLength);
    }
    void init(const uint8_t* buffer, uint64_t bitLength) {
        init(buffer, static_cast<uint32_t>(bitLength > 0xFFFFFFFFu ? 0xFFFFFFFFu : bitLength));
    }
    void init(const char* buffer, uint64_t bitLength) {
        init(reinterpret_cast<const uint8_t*>(buffer), bitLength);
    }

    // Next n bits (n <= 32), most significant first; 0 for n == 0. Throws BitstreamError.
    uint32_t GetBits(uint32_t n);
    // Same without throwing: 0, or -1 on overrun / bad n.
    int getbits(uint32_t n, uint32_t* value);
    uint32_t PeekBits(uint32_t n);
    int peekbits(uint32_t n, uint32_t* value);
    // 1 saves the position, 0 restores it.
    void bookmark(int save);
    uint32_t bits_remain() const { return m_bitsRemain; }
    void byte_align();
    void set_verbose(bool verbose) { m_verbose = verbose; }

  private:
    const uint8_t* m_pos = nullptr;
    uint32_t m_bitsRemain = 0;
    uint8_t m_byte = 0;
    uint32_t m_bitsInByte = 0;

    struct State {
        const uint8_t* pos;
        uint32_t bitsRemain;
        uint8_t byte;
        uint32_t bitsInByte;
    };
    State m_mark{};
    bool m_marked = false;
    bool m_verbose = false;
};

extern "C" {
CBitstream* C_BitstreamCreate(const uint8_t* buffer, uint32_t bitLength);
void C_BitstreamDestroy(CBitstream* bs);
uint32_t C_Bitstream_GetBits(CBitstream* bs, uint32_t n);
uint32_t C_Bitstream_bits_remain(CBitstream* bs);
uint32_t C_Bitstream_PeekBits(CBitstream* bs, uint32_t n);
}

// Reader over an H.265 NAL unit payload: every 0x03 that follows two zero bytes
// is dropped. Reads past the end give zero bits.
class NALBitstream {
  public:
    NALBitstream(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint32_t GetBit();
    uint32_t GetBits(int n);
    // ue(v); 0 when the data ends inside the code.
    uint32_t GetUE();
    bool AtEnd() const { return m_pos >= m_size && m_bits == 0; }

  private:
    bool LoadByte();

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    int m_zeros = 0;
    int m_bits = 0;
    uint8_t m_byte = 0;
};
