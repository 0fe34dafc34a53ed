#include "processor/ZkPluginAudioProcessor.h"

void ZkPluginAudioProcessor::installFactoryData() {}
