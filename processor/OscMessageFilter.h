#pragma once

#include <juce_core/juce_core.h>

// Lets only OSC messages through to the stage-mode socket: a kernel filter drops every datagram whose first
// byte is not the '/' of an address. The receiver acts on messages alone, and bundles are worse than useless
// to it: JUCE's parser copies a bundle's contents once for each level of nesting, so one 60 kB datagram nested
// 3,000 deep holds the receiver's thread for seconds, longer than a processor being destroyed waits for that
// thread. Dropped in the kernel, such datagrams cost nothing and take no room in the socket's buffer.
//
// Threads: call before the receiver reads the socket. False when the kernel refused the filter.
bool passOnlyOscMessages (juce::DatagramSocket& socket);
