/*
 * Reads unsigned fields from byte buffers, most significant bit first. CBitstream caches one byte
 * and counts the bits left; GetBits and PeekBits throw BitstreamError, which the lower-case forms
 * turn into -1 and the C functions into 0. NALBitstream instead drops emulation-prevention bytes
 * while loading and yields zero bits past its end.
 */
#include "Bitstream.h"

#include <cstdio>
#include <new>

void CBitstream::init(const uint8_t* buffer, uint32_t bitLength) {
    m_pos = buffer;
    m_bitsRemain = buffer ? bitLength : 0;
    m_byte = 0;
    m_bitsInByte = 0;
    m_marked = false;
}

uint32_t CBitstream::GetBits(uint32_t n) {
    if (n > 32)
        throw BitstreamError{0};
    if (n == 0)
        return 0;
    // The check comes before any byte is loaded, so a refused read leaves the position as it was.
    if (n > m_bitsRemain)
        throw BitstreamError{1};
    uint32_t value = 0;
    uint32_t want = n;
    while (want > 0) {
        if (m_bitsInByte == 0) {
            m_byte = *m_pos++;
            m_bitsInByte = 8;
        }
        uint32_t take = want < m_bitsInByte ? want : m_bitsInByte;
        uint32_t shift = m_bitsInByte - take;
        uint32_t bits = (m_byte >> shift) & ((1u << take) - 1u);
        // take is at most 8, the size of the cached byte. Twelve bits of AB CD take 0xAB, then
        // 0xC, giving 0xABC, and leave four bits cached.
        value = take == 32 ? bits : (value << take) | bits;
        m_bitsInByte -= take;
        want -= take;
    }
    m_bitsRemain -= n;
    if (m_verbose)
        std::printf("bits %d value %x\n", static_cast<int>(n), value);
    return value;
}

int CBitstream::getbits(uint32_t n, uint32_t* value) {
    try {
        uint32_t v = GetBits(n);
        if (value)
            *value = v;
        return 0;
    } catch (const BitstreamError&) {
        return -1;
    }
}

void CBitstream::bookmark(int save) {
    if (save) {
        // There is one slot: a second save replaces the first, and PeekBits uses and clears it
        // too.
        m_mark = State{m_pos, m_bitsRemain, m_byte, m_bitsInByte};
        m_marked = true;
    } else if (m_marked) {
        m_pos = m_mark.pos;
        m_bitsRemain = m_mark.bitsRemain;
        m_byte = m_mark.byte;
        m_bitsInByte = m_mark.bitsInByte;
        m_marked = false;
    }
    if (m_verbose)
        std::printf("bookmark\n");
}

uint32_t CBitstream::PeekBits(uint32_t n) {
    bookmark(1);
    try {
        uint32_t v = GetBits(n);
        bookmark(0);
        return v;
    } catch (...) {
        bookmark(0);
        throw;
    }
}

int CBitstream::peekbits(uint32_t n, uint32_t* value) {
    try {
        uint32_t v = PeekBits(n);
        if (value)
            *value = v;
        return 0;
    } catch (const BitstreamError&) {
        return -1;
    }
}

void CBitstream::byte_align() {
    if (m_bitsInByte != 0) {
        // The stream can end inside the cached byte; the cap keeps the unsigned count from
        // wrapping.
        uint32_t drop = m_bitsInByte < m_bitsRemain ? m_bitsInByte : m_bitsRemain;
        m_bitsRemain -= drop;
        m_bitsInByte = 0;
    } else if (m_bitsRemain >= 8 && *m_pos == 0x7F) {
        ++m_pos;
        m_bitsRemain -= 8;
    }
}

CBitstream* C_BitstreamCreate(const uint8_t* buffer, uint32_t bitLength) {
    return new (std::nothrow) CBitstream(buffer, bitLength);
}

void C_BitstreamDestroy(CBitstream* bs) {
    delete bs;
}

uint32_t C_Bitstream_GetBits(CBitstream* bs, uint32_t n) {
    if (!bs)
        return 0;
    uint32_t v = 0;
    // A failed read and a field of zero look the same here; bits_remain tells them apart.
    return bs->getbits(n, &v) == 0 ? v : 0;
}

uint32_t C_Bitstream_bits_remain(CBitstream* bs) {
    return bs ? bs->bits_remain() : 0;
}

uint32_t C_Bitstream_PeekBits(CBitstream* bs, uint32_t n) {
    if (!bs)
        return 0;
    uint32_t v = 0;
    return bs->peekbits(n, &v) == 0 ? v : 0;
}

bool NALBitstream::LoadByte() {
    while (m_pos < m_size) {
        uint8_t b = m_data[m_pos++];
        // 00 00 03 01 is delivered as 00 00 01; the count of zeros restarts after the dropped
        // byte.
        if (m_zeros >= 2 && b == 0x03) {
            m_zeros = 0;
            continue;
        }
        m_zeros = b == 0 ? m_zeros + 1 : 0;
        m_byte = b;
        m_bits = 8;
        return true;
    }
    return false;
}

uint32_t NALBitstream::GetBit() {
    if (m_bits == 0 && !LoadByte())
        return 0;
    --m_bits;
    return (m_byte >> m_bits) & 1u;
}

uint32_t NALBitstream::GetBits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 1) | GetBit();
    return v;
}

uint32_t NALBitstream::GetUE() {
    int zeros = 0;
    while (true) {
        if (AtEnd())
            return 0;
        if (GetBit())
            break;
        if (++zeros > 31)
            return 0;
    }
    if (zeros == 0)
        return 0;
    uint64_t rest = GetBits(zeros);
    // Bits 00101 have two leading zeros, then rest = 1, so the value is 3 + 1 = 4.
    return static_cast<uint32_t>((1ull << zeros) - 1 + rest);
}
