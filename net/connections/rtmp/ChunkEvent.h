#pragma once

// What the chunk reader reports to its transport, which hands most of it to the chunk writer.

#include <cstdint>

namespace netconn {

class MediaTag;

enum class ChunkEventCode : int32_t {
    AcknowledgementDue = 1, // message: a new 4-byte tag holding the sequence number, for the writer to send
    AcknowledgementReceived = 2, // message: the received Acknowledgement
    VersionRefused = 3, // the server's version byte was not 3
    UserControl = 5, // message: the received User Control message
    VersionReceived = 6, // value: the server's version byte
    HandshakeFirst = 7, // handshake: the server's first 1536 bytes; value: milliseconds they took
    HandshakeSecond = 8, // handshake: the server's echo of the client's first block
    SetPeerBandwidth = 9, // message: the received Set Peer Bandwidth
    WindowAcknowledgementSize = 10, // value: the announced window
};

struct ChunkEvent {
    ChunkEventCode code;
    // Received messages are the reader's and deleted after the event; AcknowledgementDue's is new
    // and passes to whoever handles the event.
    MediaTag* message { nullptr };
    const uint8_t* handshake { nullptr };
    int32_t value { 0 };
};

} // namespace netconn
