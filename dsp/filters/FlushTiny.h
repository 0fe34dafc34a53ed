#pragma once

// Filter states this close to zero are dropped, so silence decays to exact zeros instead of denormals; a state
// that is not a number is dropped too, so one bad input sample cannot stay in a filter for good.
inline float flushTiny (float state) noexcept
{
    return (state < -1.0e-8f || state > 1.0e-8f) ? state : 0.0f;
}
