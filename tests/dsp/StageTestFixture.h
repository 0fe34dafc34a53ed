#pragma once

// A stage under test binds to the processor's real parameter layout without the rest of the processor.
#include "../support/ParameterTreeHost.h"

using StageTestFixture = ParameterTreeHost;
