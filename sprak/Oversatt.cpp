/*
 * Walks a component tree and passes each text through tr, so a text without an entry stays as it
 * is. The walk goes one way: with Swedish active it returns at once and turns nothing back.
 */
#include "sprak/Oversatt.h"

#include "sprak/Ordlista.h"
#include "sprak/Sprakval.h"

namespace sprak
{
namespace
{
    void oversattBox (juce::ComboBox& box)
    {
        for (int i = 0; i < box.getNumItems(); ++i)
            box.changeItemText (box.getItemId (i), tr (box.getItemText (i)));

        box.setTextWhenNothingSelected (tr (box.getTextWhenNothingSelected()));
        box.setTextWhenNoChoicesAvailable (tr (box.getTextWhenNoChoicesAvailable()));
        // Re-reading the current text finds the renamed item and keeps its ID.
        box.setText (tr (box.getText()), juce::dontSendNotification);
    }
} // namespace

void oversattAllt (juce::Component& c)
{
    if (! engelska())
        return;

    // These checks are not alternatives: a button also matches the tooltip check below.
    if (auto* knapp = dynamic_cast<juce::Button*> (&c))
        knapp->setButtonText (tr (knapp->getButtonText()));

    if (auto* etikett = dynamic_cast<juce::Label*> (&c))
        etikett->setText (tr (etikett->getText()), juce::dontSendNotification);

    if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        oversattBox (*box);

    if (auto* tips = dynamic_cast<juce::SettableTooltipClient*> (&c))
        tips->setTooltip (tr (tips->getTooltip()));

    // This also reaches a combo box's inner label; its text is already English, which tr leaves
    // alone.
    for (auto* barn : c.getChildren())
        oversattAllt (*barn);
}
} // namespace sprak
