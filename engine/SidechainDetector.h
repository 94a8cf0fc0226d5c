#pragma once
// Placeholder: the sidechain detector is written in its own change.
namespace bulta
{
struct SidechainDetector
{
    float scFast = 0.0f, scSlow = 0.0f;
    float scCoef[4] {};
    int scHoldoff = 0;
};
} // namespace bulta
