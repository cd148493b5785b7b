/*
 * Cuts a byte stream into packets in two phases, told apart by whether m_Packet holds a buffer.
 * The caller repeats Room, Wanted and Received until Wanted is 0, then calls StartPacket after the
 * header or TakePacket after the body.
 */
#include "comm/PacketReader.h"

#include <cstring>
#include <utility>

namespace {

bool BreaksTheFraming(const EPBuf& header) {
    return header._size < EP_HEADER_SIZE || header._size > EP_MAX_RECEIVED_SIZE;
}

} // namespace

BYTE* CPacketReader::Room() {
    if (m_Packet)
        return m_Packet.Data() + m_cbPacket;
    return reinterpret_cast<BYTE*>(&m_Header) + m_cbHeader;
}

DWORD CPacketReader::Wanted() const {
    // A header size of 1080 leaves 1080 - 28 = 1052 wanted after StartPacket. A size below 28
    // would wrap round here, so StartPacket refuses it first.
    return m_Packet ? m_Header._size - m_cbPacket : EP_HEADER_SIZE - m_cbHeader;
}

void CPacketReader::Received(DWORD cb) {
    if (m_Packet)
        m_cbPacket += cb;
    else
        m_cbHeader += cb;
}

HRESULT CPacketReader::StartPacket() {
    if (BreaksTheFraming(m_Header))
        return VP_E_BAD_PACKET;
    // Every byte is received before the packet is taken: zeroing it first
    // would be a pass over up to 64 KB for nothing.
    m_Packet = CAdvBuf::AllocateToReceive(m_Header._size);
    if (!m_Packet)
        return E_OUTOFMEMORY;
    std::memcpy(m_Packet.Data(), &m_Header, EP_HEADER_SIZE);
    m_cbPacket = EP_HEADER_SIZE;
    return S_OK;
}

CAdvBuf CPacketReader::TakePacket() {
    CAdvBuf packet = std::move(m_Packet);
    Reset();
    return packet;
}

void CPacketReader::Reset() {
    m_Header = {};
    m_cbHeader = 0;
    m_Packet = {};
    m_cbPacket = 0;
}
