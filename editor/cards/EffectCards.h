#pragma once

#include "editor/cards/CardComponent.h"

#include <array>

// The plain effect cards. The compressor and reverb cards add nothing to the card base: the editor configures
// them. The overdrive, chorus and phaser cards configure themselves.
class CompComponent : public CardComponent
{
public:
    using CardComponent::CardComponent;
};

class ReverbComponent : public CardComponent
{
public:
    using CardComponent::CardComponent;
};

class OverdriveComponent : public CardComponent
{
public:
    explicit OverdriveComponent (ZkPluginAudioProcessor&);
};

// A modulation card with a button in its top-left corner that shows the effect's point in the chain (mono
// before the amplifier, mono after it, stereo after it) and steps to the next point on each click.
class ModulationCard : public CardComponent
{
public:
    void resized() override;

protected:
    void showPowerState (bool on) override;

    struct Setup
    {
        const char* title;
        juce::Colour colour;
        const char* powerId;
        const char* stagePointId;
        const char* levelId;
        const char* rateId;
        const char* depthId;
    };
    ModulationCard (ZkPluginAudioProcessor&, const Setup&);

private:
    juce::TextButton modeButton;
    const std::array<juce::String, 3> modeNames { "Mono-Pre", "Mono-Post", "Stereo-Post" };
    const std::array<juce::String, 3> modeGlyphs;
};

class ChorusComponent : public ModulationCard
{
public:
    explicit ChorusComponent (ZkPluginAudioProcessor&);
};

class PhaserComponent : public ModulationCard
{
public:
    explicit PhaserComponent (ZkPluginAudioProcessor&);
};
