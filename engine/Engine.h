#pragma once
// Placeholder: the voice engine is written in its own change.
namespace bulta
{
struct Engine
{
    struct Params
    {
        int octave = -1;
        float wave = 0, flask = 0.15f, decay = 0.3f, material = 0, click = 0.5f, snap = 0.35f, cutoff = 0.3f, qbite = 0.2f, duck = 0.7f;
        int kicknote = 36;
        float stress = 0, output = 0, tight = 0.5f;
    };
    float peak = 0.0f;
    float duckDepth = 0.0f;
    Params target, current;
};
} // namespace bulta
