#include "processor/OscMessageFilter.h"

#include <iterator>
#include <linux/filter.h>
#include <sys/socket.h>

bool passOnlyOscMessages (juce::DatagramSocket& socket)
{
    // A filter on a UDP socket sees the datagram from its 8-byte header on. A load past the end (an empty
    // datagram) ends the program with 0, which drops it too.
    constexpr unsigned int udpHeaderBytes = 8;
    sock_filter instructions[] = {
        BPF_STMT (BPF_LD | BPF_B | BPF_ABS, udpHeaderBytes), // the datagram's first byte
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, '/', 0, 1),
        BPF_STMT (BPF_RET | BPF_K, 0xffffffff), // a message: kept whole
        BPF_STMT (BPF_RET | BPF_K, 0),          // a bundle or anything else: dropped
    };
    const sock_fprog program { (unsigned short) std::size (instructions), instructions };
    return ::setsockopt (socket.getRawSocketHandle(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof (program)) == 0;
}
