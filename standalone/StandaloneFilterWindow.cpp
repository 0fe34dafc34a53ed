/*
 * Shows the plug-in's editor in a document window whose Options button, or a menu bar with the
 * system's title bar, opens the audio settings dialog and saves, loads or resets the processor
 * state. The window owns the plug-in holder. MainContentComponent holds the editor and, when the
 * input is muted on a processor that could feed back, a notification strip above it.
 * DecoratorConstrainer lets the editor's own constrainer judge sizes with the frame, content
 * border and strip taken off. Position is read from the holder's settings at construction and
 * written back in the destructor.
 */
#include "standalone/StandaloneFilterWindow.h"

#include "dsp/common/RegularFile.h"
#include "editor/look/GuiConstants.h"
#include "processor/SafeFileWriter.h"

namespace juce
{
namespace
{
const char* const windowXKey = "windowX";
const char* const windowYKey = "windowY";
const char* const filterStateKey = "filterState";
// Default for getIntValue. A position counts only when neither coordinate equals it, so a window
// stored at -100 on either axis is centred instead.
constexpr int noStoredPosition = -100;

const Colour notificationTextColour = gui::textColour;
const Colour notificationButtonTextOnColour = gui::textColour.darker (0.05f); // 0xFFDFDFDF
const Colour notificationBackgroundColour = gui::ampColour.darker (0.3f);     // 0xFFAC5D49
} // namespace

//==============================================================================
ComponentBoundsConstrainer* StandaloneFilterWindow::DecoratorConstrainer::getWrappedConstrainer() const
{
    // Null when there is no content or the editor has no constrainer, and checkBounds then falls
    // back to the base rule.
    return contentComponent != nullptr ? contentComponent->getEditorConstrainer() : nullptr;
}

BorderSize<int> StandaloneFilterWindow::DecoratorConstrainer::getAdditionalBorder() const
{
    // The frame, content border and strip that computeBorder sums; empty without content.
    return contentComponent != nullptr ? contentComponent->computeBorder() : BorderSize<int>();
}

void StandaloneFilterWindow::DecoratorConstrainer::checkBounds (Rectangle<int>& bounds, const Rectangle<int>& previous,
                                                                const Rectangle<int>& limits, bool isStretchingTop,
                                                                bool isStretchingLeft, bool isStretchingBottom,
                                                                bool isStretchingRight)
{
    auto* wrapped = getWrappedConstrainer();
    if (wrapped == nullptr)
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, isStretchingTop, isStretchingLeft,
                                                 isStretchingBottom, isStretchingRight);
        return;
    }

    // The editor judges the size without the window's decoration; the decoration is then put back around it.
    const auto border = getAdditionalBorder();
    // Kept because the wrapped constrainer may move the rectangle as well as resize it, and the
    // requested position is put back afterwards.
    const auto requested = bounds;

    // With a 30 px border at the top, a requested 600x430 window is judged by the editor as
    // 600x400; whatever size it returns, the 30 px go back on.
    border.subtractFrom (bounds);
    wrapped->checkBounds (bounds, border.subtractedFrom (previous), limits, isStretchingTop, isStretchingLeft,
                          isStretchingBottom, isStretchingRight);
    border.addTo (bounds);
    bounds = bounds.withPosition (requested.getPosition());

    // A drag on one edge keeps the opposite edge still. If the top is dragged and the editor cuts
    // the height from 500 to 480, the top moves down 20 and the bottom stays put.
    if (isStretchingTop && ! isStretchingBottom)
        bounds = bounds.withBottomY (previous.getBottom());
    if (! isStretchingTop && isStretchingBottom)
        bounds = bounds.withY (previous.getY());
    if (isStretchingLeft && ! isStretchingRight)
        bounds = bounds.withRightX (previous.getRight());
    if (! isStretchingLeft && isStretchingRight)
        bounds = bounds.withX (previous.getX());
}

//==============================================================================
StandaloneFilterWindow::StandaloneFilterWindow (const String& title, Colour backgroundColour,
                                                std::unique_ptr<StandalonePluginHolder> holder)
    : DocumentWindow (title, backgroundColour, DocumentWindow::minimiseButton | DocumentWindow::closeButton)
    , pluginHolder (std::move (holder))
{
    // Installed before any content exists; until updateContent sets the content, checkBounds uses
    // the base rule.
    setConstrainer (&decoratorConstrainer);
    // The false puts the buttons on the right, leaving the left of the title bar to the Options
    // button placed in resized.
    setTitleBarButtonsRequired (DocumentWindow::minimiseButton | DocumentWindow::closeButton, false);

    Component::addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    // Opens the menu on press rather than on release.
    optionsButton.setTriggeredOnMouseDown (true);

    updateContent();

    // Resizable only when the editor is; false asks for a resizable border rather than a corner
    // resizer.
    if (auto* processor = getAudioProcessor())
        if (auto* editor = processor->getActiveEditor())
            setResizable (editor->isResizable(), false);

    // Placed once its size is final: a resizable window's border makes it larger.
    placeAtStoredOrCentredPosition();
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    // Whatever still shows the holder's devices or waits for a state file goes before the holder.
    delete settingsDialog.getComponent();
    pluginHolder->stateFileChooser = nullptr;

    // Written here, before shutdown flushes the settings; placeAtStoredOrCentredPosition reads it
    // at the next start.
    if (auto* props = pluginHolder->settings.get())
    {
        props->setValue (windowXKey, getX());
        props->setValue (windowYKey, getY());
    }

    // Audio stops first, then the content goes, whose destructor still asks the holder's
    // processor, so the holder is released last.
    pluginHolder->stopPlaying();
    clearContentComponent();
    setMenuBar (nullptr);
    pluginHolder = nullptr;
}

void StandaloneFilterWindow::updateContent()
{
    // A fresh content makes a fresh editor from the current processor, which resetToDefaultState
    // relies on after making a new one.
    auto* content = new MainContentComponent (*this);
    decoratorConstrainer.setMainContentComponent (content);
    // The true lets the window take its size from the content.
    setContentOwned (content, true);
}

void StandaloneFilterWindow::placeAtStoredOrCentredPosition()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto& displays = Desktop::getInstance().getDisplays();

    Rectangle<int> bounds;
    auto* props = pluginHolder->settings.get();
    // Without settings both read as the sentinel, so the window is centred.
    const auto x = props != nullptr ? props->getIntValue (windowXKey, noStoredPosition) : noStoredPosition;
    const auto y = props != nullptr ? props->getIntValue (windowYKey, noStoredPosition) : noStoredPosition;

    if (x != noStoredPosition && y != noStoredPosition)
    {
        const Rectangle<int> stored (x, y, width, height);
        // The limit is the user area of the display JUCE picks for the stored rectangle. With
        // none, the stored rectangle is the limit, which leaves x and y unchanged.
        const auto area = displays.getDisplayForRect (stored) != nullptr ? displays.getDisplayForRect (stored)->userArea
                                                                         : stored;
        // With an area 1920 wide from 0 and an 800-wide window stored at x 1500, jlimit (0, 1120,
        // 1500) gives 1120. A window wider than the area gets jmax's lower bound and sits at the
        // area's left edge.
        bounds = stored.withPosition (jlimit (area.getX(), jmax (area.getX(), area.getRight() - width), x),
                                      jlimit (area.getY(), jmax (area.getY(), area.getBottom() - height), y));
    }
    else if (auto* primary = displays.getPrimaryDisplay())
    {
        const auto centre = primary->userArea.getCentre();
        // A 1920x1040 user area and an 800x600 window give a top-left of 560, 220.
        bounds = { centre.x - width / 2, centre.y - height / 2, width, height };
    }
    else
    {
        // No display at all, so the bounds stay as they are.
        bounds = getBounds();
    }

    setBoundsConstrained (bounds);
}

void StandaloneFilterWindow::resized()
{
    DocumentWindow::resized();
    // 6 px from the title bar's top and 2 px short of its bottom; jmax keeps the height from going
    // negative on a title bar under 8 px.
    optionsButton.setBounds (8, 6, 60, jmax (0, getTitleBarHeight() - 8));
}

void StandaloneFilterWindow::lookAndFeelChanged()
{
    DocumentWindow::lookAndFeelChanged();
    // Rechecked on every look-and-feel change; updateOptionsPlacement returns at once when nothing
    // changed.
    updateOptionsPlacement();
}

void StandaloneFilterWindow::updateOptionsPlacement()
{
    // With the system's title bar there is no room for the Options button: the menu goes into a menu bar. The
    // content keeps its size, so the window grows or shrinks by the menu bar instead.
    const bool wantsMenuBar = isUsingNativeTitleBar();
    if (wantsMenuBar == (getMenuBarComponent() != nullptr))
        return;

    auto* content = getContentComponent();
    // The content's size is taken before the menu bar changes the layout, and restored after it.
    const auto contentSize = content != nullptr ? content->getBounds() : Rectangle<int>();

    setMenuBar (wantsMenuBar ? this : nullptr, optionsMenuBarHeight);
    optionsButton.setVisible (! wantsMenuBar);

    if (content != nullptr)
        setContentComponentSize (contentSize.getWidth(), contentSize.getHeight());
}

void StandaloneFilterWindow::closeButtonPressed()
{
    // The app's systemRequestedQuit saves the same state again, then closes modal components
    // before it quits.
    pluginHolder->savePluginState();

    // The application's quit request closes open dialogs and choosers first, then quits.
    if (auto* app = JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
    else
        JUCEApplicationBase::quit();
}

//==============================================================================
PopupMenu StandaloneFilterWindow::createOptionsMenu() const
{
    PopupMenu m;
    // handleMenuResult switches on these ids.
    m.addItem (audioSettingsItem, "Audio/MIDI Settings...");
    m.addSeparator();
    m.addItem (saveStateItem, "Save current state...");
    m.addItem (loadStateItem, "Load a saved state...");
    m.addSeparator();
    m.addItem (resetStateItem, "Reset to default state");
    return m;
}

void StandaloneFilterWindow::buttonClicked (Button*)
{
    // The window may be gone by the time the asynchronous result arrives; the SafePointer then
    // makes the callback do nothing.
    createOptionsMenu().showMenuAsync (PopupMenu::Options(),
                                       [safeThis = SafePointer<StandaloneFilterWindow> (this)] (int result)
                                       {
        if (safeThis != nullptr)
            safeThis->handleMenuResult (result);
    });
}

void StandaloneFilterWindow::handleMenuResult (int result)
{
    switch (result)
    {
        case audioSettingsItem:
            showAudioSettingsDialog();
            break;
        case saveStateItem:
            askUserToSaveState();
            break;
        case loadStateItem:
            askUserToLoadState();
            break;
        case resetStateItem:
            resetToDefaultState();
            break;
        default:
            break;
    }
}

void StandaloneFilterWindow::showAudioSettingsDialog()
{
    auto& holder = *pluginHolder;
    int maxNumInputs = 0, maxNumOutputs = 0;

    // The first channel configuration gives starting counts, and the default layouts of the
    // processor's main input and output buses replace them where those buses exist. With neither,
    // the dialog gets 0 and 0.
    if (holder.channelConfiguration.size() > 0)
    {
        const auto& defaultConfig = holder.channelConfiguration.getReference (0);
        maxNumInputs = jmax (0, (int) defaultConfig.numIns);
        maxNumOutputs = jmax (0, (int) defaultConfig.numOuts);
    }

    if (auto* processor = holder.processor.get())
    {
        if (auto* bus = processor->getBus (true, 0))
            maxNumInputs = jmax (0, bus->getDefaultLayout().size());
        if (auto* bus = processor->getBus (false, 0))
            maxNumOutputs = jmax (0, bus->getDefaultLayout().size());
    }

    auto content = std::make_unique<StandalonePluginHolder::SettingsComponent> (holder, holder.deviceManager,
                                                                                maxNumInputs, maxNumOutputs);
    // A starting size, after which the component chooses its recommended one.
    content->setSize (500, 550);
    content->setToRecommendedSize();

    DialogWindow::LaunchOptions o;
    o.dialogTitle = "Audio/MIDI Settings";
    o.dialogBackgroundColour = content->getLookAndFeel().findColour (ResizableWindow::backgroundColourId);
    o.content.setOwned (content.release());
    o.escapeKeyTriggersCloseButton = true;
    o.useNativeTitleBar = true;
    o.resizable = false;

    // At most one dialog: an open one is deleted before the next is launched, as the destructor
    // also does.
    delete settingsDialog.getComponent();
    settingsDialog = o.launchAsync();
}

void StandaloneFilterWindow::chooseStateFile (const String& title, int chooserFlags,
                                              std::function<void (StandalonePluginHolder&, const File&)> useFile)
{
    auto& holder = *pluginHolder;
    // The chooser must outlive its asynchronous dialog, so the holder keeps it; the destructor
    // drops it before the holder goes.
    holder.stateFileChooser = std::make_unique<FileChooser> (title, holder.getLastFile(),
                                                             StandalonePluginHolder::getFilePatterns ({}));

    holder.stateFileChooser->launchAsync (chooserFlags,
                                          [safeThis = SafePointer<StandaloneFilterWindow> (this),
                                           useFile = std::move (useFile)] (const FileChooser& fc)
                                          {
        // A cancelled chooser gives an empty File, and then nothing is done and the last file
        // stays as it was.
        if (safeThis == nullptr || fc.getResult() == File())
            return;

        auto& h = *safeThis->pluginHolder;
        // Remembered before the file is used, so the next chooser opens there even when the save
        // or load fails.
        h.setLastFile (fc);
        useFile (h, fc.getResult());
    });
}

void StandaloneFilterWindow::askUserToSaveState()
{
    chooseStateFile ("Save current state",
                     FileBrowserComponent::saveMode | FileBrowserComponent::canSelectFiles
                         | FileBrowserComponent::warnAboutOverwriting,
                     [this] (StandalonePluginHolder& h, const File& file)
                     {
        MemoryBlock data;
        // Without a processor, an empty block is written.
        if (h.processor != nullptr)
            h.processor->getStateInformation (data);

        if (! writeFileSafely (file, data))
            showErrorBox ("Error whilst saving", "Couldn't write to the specified file!");
    });
}

void StandaloneFilterWindow::askUserToLoadState()
{
    chooseStateFile ("Load a saved state", FileBrowserComponent::openMode | FileBrowserComponent::canSelectFiles,
                     [this] (StandalonePluginHolder& h, const File& file)
                     {
        // Only a regular file is read: a named pipe or a device would block the message thread.
        MemoryBlock data;
        // A failed read and a file that is not regular give the same alert, and the processor
        // keeps its state.
        if (isRegularFile (file) && file.loadFileAsData (data))
        {
            if (h.processor != nullptr)
                h.processor->setStateInformation (data.getData(), (int) data.getSize());
        }
        else
        {
            showErrorBox ("Error whilst loading", "Couldn't read from the specified file!");
        }
    });
}

void StandaloneFilterWindow::showErrorBox (const String& title, const String& message)
{
    // Does not block: with a null callback, OK only closes the box, which is tied to this window.
    AlertWindow::showAsync (MessageBoxOptions()
                                .withIconType (MessageBoxIconType::WarningIcon)
                                .withTitle (title)
                                .withMessage (message)
                                .withButton ("OK")
                                .withAssociatedComponent (this),
                            nullptr);
}

void StandaloneFilterWindow::resetToDefaultState()
{
    auto& holder = *pluginHolder;
    // Audio stops, then the editor goes while the old processor still exists.
    holder.stopPlaying();
    clearContentComponent();
    // The content was deleted just above; this keeps the constrainer from pointing at it until
    // updateContent sets the new one.
    decoratorConstrainer.setMainContentComponent (nullptr);

    // The old processor is gone before the new one is made, so the new one can bind the OSC port.
    holder.deletePlugin();

    // Removed before the new processor exists, so nothing is left under this key when createPlugin
    // runs.
    if (auto* props = holder.settings.get())
        props->removeValue (filterStateKey);

    holder.createPlugin();
    updateContent();
    // Audio restarts only once the new editor is in place.
    holder.startPlaying();
}

//==============================================================================
StandaloneFilterWindow::MainContentComponent::MainContentComponent (StandaloneFilterWindow& filterWindow)
    : owner (filterWindow)
{
    // The holder must already hold a processor, because it is used here without a check.
    auto* holder = owner.getPluginHolder();
    auto* processor = holder->processor.get();

    // The processor's own editor when it has one, otherwise a generic editor; a null editor is
    // tolerated below.
    editor.reset (processor->hasEditor() ? processor->createEditorIfNeeded()
                                         : new GenericAudioProcessorEditor (*processor));

    // referTo shares the holder's mute value, so the write in buttonClicked reaches the holder.
    inputMutedValue.referTo (holder->getMuteInputValue());

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        // Sizes this component around the editor before the editor is shown.
        handleMovedOrResized();
        addAndMakeVisible (editor.get());
    }

    addChildComponent (notification);

    // Only a processor that could feed back listens for mute changes; otherwise the strip follows
    // only this first value.
    if (holder->getProcessorHasPotentialFeedbackLoop())
    {
        inputMutedValue.addListener (this);
        shouldShowNotification = inputMutedValue.getValue();
    }

    // Applied once now, so the strip's visibility and the size match the starting value.
    inputMutedChanged (shouldShowNotification);
}

StandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        // The processor is told before the editor is deleted.
        if (auto* processor = owner.getAudioProcessor())
            processor->editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

ComponentBoundsConstrainer* StandaloneFilterWindow::MainContentComponent::getEditorConstrainer() const
{
    return editor != nullptr ? editor->getConstrainer() : nullptr;
}

BorderSize<int> StandaloneFilterWindow::MainContentComponent::computeBorder() const
{
    // Empty unless the system's title bar has a frame, for example a native 26 px top plus a shown
    // strip adds both heights to the top edge.
    BorderSize<int> nativeFrame;
    if (auto* peer = owner.getPeer())
        if (const auto frameSize = peer->getFrameSizeIfPresent())
            nativeFrame = *frameSize;

    return nativeFrame.addedTo (owner.getContentComponentBorder())
        .addedTo (BorderSize<int> { shouldShowNotification ? notificationHeight : 0, 0, 0, 0 });
}

void StandaloneFilterWindow::MainContentComponent::resized()
{
    auto r = getLocalBounds();

    // The strip takes the top and the editor gets the rest.
    if (shouldShowNotification)
        notification.setBounds (r.removeFromTop (notificationHeight));

    if (editor == nullptr)
        return;

    // Mapped through the inverse of the editor's transform: an editor scaled by 2 below a strip
    // ending at 40 gets position 20, which is drawn at 40.
    const auto newPos = r.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());

    // While handleMovedOrResized sizes this component to the editor, the editor is only moved, so
    // the size it set itself is not overwritten.
    if (preventResizingEditor)
        editor->setTopLeftPosition (newPos.roundToInt());
    else
        editor->setBoundsConstrained (editor->getLocalArea (this, r.toFloat()).withPosition (newPos).toNearestInt());
}

Rectangle<int> StandaloneFilterWindow::MainContentComponent::getSizeToContainEditor() const
{
    // The editor's bounds in this component's coordinates, with its transform included.
    return editor != nullptr ? getLocalArea (editor.get(), editor->getLocalBounds()) : Rectangle<int>();
}

void StandaloneFilterWindow::MainContentComponent::inputMutedChanged (bool newInputMutedValue)
{
    shouldShowNotification = newInputMutedValue;
    notification.setVisible (shouldShowNotification);

    if (editor != nullptr)
    {
        const auto rect = getSizeToContainEditor();
        // The strip's height is added above the editor's own height.
        setSize (rect.getWidth(), rect.getHeight() + (shouldShowNotification ? notificationHeight : 0));
    }
}

void StandaloneFilterWindow::MainContentComponent::buttonClicked (Button*)
{
    // Writing the shared value unmutes the holder's input.
    owner.getPluginHolder()->getMuteInputValue() = false;
}

void StandaloneFilterWindow::MainContentComponent::handleMovedOrResized()
{
    // Set for this call only: resized, reached through setSize, then moves the editor without
    // resizing it.
    const ScopedValueSetter<bool> scope (preventResizingEditor, true);

    if (editor != nullptr)
    {
        const auto rect = getSizeToContainEditor();
        setSize (rect.getWidth(), rect.getHeight() + (shouldShowNotification ? notificationHeight : 0));
    }
}

//==============================================================================
StandaloneFilterWindow::MainContentComponent::NotificationArea::NotificationArea (
    Button::Listener* settingsButtonListener)
{
    // Opaque because paint fills the whole area.
    setOpaque (true);

    notification.setColour (Label::textColourId, notificationTextColour);
    notification.setJustificationType (Justification::centred);

    // Cleared again in the destructor, so the button keeps no pointer to the look-and-feel member.
    settingsButton.setLookAndFeel (&standaloneLookAndFeel);
    settingsButton.setColour (TextButton::textColourOnId, notificationButtonTextOnColour);
    settingsButton.setColour (TextButton::textColourOffId, notificationTextColour);
    settingsButton.setWantsKeyboardFocus (false);
    settingsButton.setComponentID ("stxt");
    settingsButton.addListener (settingsButtonListener);

    addAndMakeVisible (notification);
    addAndMakeVisible (settingsButton);
}

StandaloneFilterWindow::MainContentComponent::NotificationArea::~NotificationArea()
{
    settingsButton.setLookAndFeel (nullptr);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::paint (Graphics& g)
{
    g.fillAll (notificationBackgroundColour);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::resized()
{
    auto r = getLocalBounds();
    // The button is 120 px wide at the right, inside a 3 px margin; the label, added earlier,
    // spans the whole strip beneath it.
    settingsButton.setBounds (r.reduced (3).removeFromRight (120));
    notification.setBounds (r);

    // The text height is 80% of the strip, so 24 px for a 30 px strip; setFont runs only when that
    // changes.
    const Font font (0.8f * (float) getHeight(), Font::plain);
    if (notification.getFont() != font)
        notification.setFont (font);
}
} // namespace juce
