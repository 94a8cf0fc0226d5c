// BULTA.lv2's entry point, in front of JUCE's LV2 wrapper.
//
// The description lets hosts leave the sidechain ports unconnected
// (lv2:connectionOptional), and a host then connects them to null. JUCE's
// wrapper copies every audio input port into its own buffer at each run and
// would read through that null pointer. This entry point connects such a port
// to shared silent samples instead and passes everything else through to
// JUCE's descriptor unchanged. The instance handle stays JUCE's own, so the
// state interface, the editor and instance access work exactly as before.
//
// JUCE's own lv2_descriptor is compiled under another name (see
// CMakeLists.txt); this file is part of the LV2 plug-in only.
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <vector>

extern "C" const LV2_Descriptor* bulta_juce_lv2_descriptor (uint32_t index);

namespace
{
// JUCE numbers the audio input ports first; BULTA's only input bus is the
// stereo sidechain, so ports 0 and 1 are the sidechain.
constexpr uint32_t kSidechainPorts = 2;

// Used when a host names no maximum block length (JUCE's wrapper refuses to
// run then, but the silence must never be shorter than a block).
constexpr int64_t kFallbackBlockLength = 8192;

// Silent samples for unconnected sidechain ports, at least as many as the
// largest block any instance was prepared for. They are only ever read, so
// all instances share them. A longer run is added when an instance needs it
// and none is freed while the library is loaded, so no port ever points at
// freed memory.
std::mutex silenceLock;
std::list<std::vector<float>> silences;
std::atomic<const float*> silence { nullptr };

void provideSilence (int64_t samples)
{
    const std::scoped_lock lock (silenceLock);
    if (! silences.empty() && (int64_t) silences.back().size() >= samples)
        return;
    silences.emplace_back ((size_t) samples, 0.0f);
    silence = silences.back().data();
}

// The host's maximum block length (buf-size:maxBlockLength among the options
// it passes at instantiation), or 0 when it names none.
int64_t maxBlockLength (const LV2_Feature* const* features)
{
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr;
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
    {
        if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> ((*feature)->data);
        else if (std::strcmp ((*feature)->URI, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*> ((*feature)->data);
    }
    if (map == nullptr || options == nullptr)
        return 0;

    const auto key = map->map (map->handle, LV2_BUF_SIZE__maxBlockLength);
    const auto intType = map->map (map->handle, LV2_ATOM__Int);
    const auto longType = map->map (map->handle, LV2_ATOM__Long);
    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
    {
        if (option->key != key || option->value == nullptr)
            continue;
        if (option->type == intType && option->size == sizeof (int32_t))
            return *static_cast<const int32_t*> (option->value);
        if (option->type == longType && option->size == sizeof (int64_t))
            return *static_cast<const int64_t*> (option->value);
    }
    return 0;
}

const LV2_Descriptor& juceDescriptor()
{
    static const auto* descriptor = bulta_juce_lv2_descriptor (0);
    return *descriptor;
}

LV2_Descriptor makeDescriptor()
{
    auto descriptor = juceDescriptor();
    descriptor.instantiate = [] (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features) {
        const auto blockLength = maxBlockLength (features);
        provideSilence (blockLength > 0 ? blockLength : kFallbackBlockLength);
        return juceDescriptor().instantiate (&juceDescriptor(), rate, bundle, features);
    };
    descriptor.connect_port = [] (LV2_Handle instance, uint32_t port, void* data) {
        if (data == nullptr && port < kSidechainPorts)
            data = const_cast<float*> (silence.load());
        juceDescriptor().connect_port (instance, port, data);
    };
    return descriptor;
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    static const auto descriptor = makeDescriptor();
    return index == 0 ? &descriptor : nullptr;
}
