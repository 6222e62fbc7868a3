#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The value tree state and the editor need JUCE's message machinery.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
