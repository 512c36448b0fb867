#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Forms.h"
#include "platform/headless/HeadlessSystem.h"

namespace bq::platform::headless {

// Controls that keep their state and raise the events a real window raises.
struct Geometry {
    double left = 0, top = 0, width = 0, height = 0;
};

template <class Base>
class HeadlessControl : public Base {
public:
    explicit HeadlessControl(Geometry g = {}) : g_(g) {}
    bool visible() const override { return visible_; }
    void setVisible(bool v) override { visible_ = v; }
    bool enabled() const override { return enabled_; }
    void setEnabled(bool e) override { enabled_ = e; }
    double left() const override { return g_.left; }
    double top() const override { return g_.top; }
    double width() const override { return g_.width; }
    double height() const override { return g_.height; }
    void setTop(double v) override { g_.top = v; }
    void setWidth(double v) override { g_.width = v; }
    void setHeight(double v) override { g_.height = v; }

protected:
    Geometry g_;
    bool visible_ = true;
    bool enabled_ = true;
};

class HeadlessLabel final : public HeadlessControl<Label> {
public:
    using HeadlessControl::HeadlessControl;
    Text caption() const override { return caption_; }
    void setCaption(TextView c) override { caption_ = Text(upToNul(c)); }
    // As the form's fixed-pitch font at 96 DPI: a character the code page writes in one
    // byte is 7 pixels wide, any other 14, in a box of 15 twips a pixel with a 1 pixel
    // border; a line breaks before the character that would not fit.
    std::int32_t linesFor(TextView text) const override;

private:
    Text caption_;
};

class HeadlessButton final : public HeadlessControl<Button> {
public:
    HeadlessButton(Text caption, Geometry g) : HeadlessControl(g), caption(std::move(caption)) {}
    Text caption;
};

class HeadlessCheckBox final : public HeadlessControl<CheckBox> {
public:
    HeadlessCheckBox(Geometry g, std::function<void()> click) : HeadlessControl(g), click_(std::move(click)) {}
    std::int16_t value() const override { return value_; }
    void setValue(std::int16_t requested) override;

private:
    std::int16_t value_ = 0;
    std::function<void()> click_;
};

class HeadlessListBox final : public HeadlessControl<ListBox> {
public:
    HeadlessListBox(Geometry g, std::function<void()> click) : HeadlessControl(g), click_(std::move(click)) {}
    void clear() override {
        items_.clear();
        index_ = -1;
    }
    void addItem(TextView t) override { items_.emplace_back(upToNul(t)); }
    std::int32_t count() const override { return static_cast<std::int32_t>(items_.size()); }
    Text item(std::int32_t i) const override;
    std::int32_t listIndex() const override { return index_; }
    void setListIndex(std::int32_t i) override;
    const std::vector<Text>& items() const { return items_; }

private:
    std::vector<Text> items_;
    std::int32_t index_ = -1;
    std::function<void()> click_;
};

class HeadlessForm final : public Form {
public:
    HeadlessForm(std::string name, Handle hwnd, Text caption, Geometry g, Journal& journal)
        : name_(std::move(name)), hwnd_(hwnd), caption_(std::move(caption)), g_(g), journal_(journal) {}
    Handle hwnd() const override { return hwnd_; }
    Text caption() const override { return caption_; }
    void setCaption(TextView c) override;
    void move(double left, double top) override;
    double left() const override { return g_.left; }
    double top() const override { return g_.top; }
    double width() const override { return g_.width; }
    double height() const override { return g_.height; }
    bool visible() const override { return visible_; }
    void show() override;
    void hide() override;
    void setIcon(Picture p) override;
    Handle iconHandle() const override;
    // The size a user drags the window to (raises nothing by itself).
    void resizeTo(double width, double height) {
        g_.width = width;
        g_.height = height;
    }
    Handle builtInIcon = 0x77;  // the icon the form was designed with
    // Runs after the form is first made visible (the settings window raises Resize then).
    std::function<void()> afterFirstShow;

private:
    std::string name_;
    Handle hwnd_;
    Text caption_;
    Geometry g_;
    bool visible_ = false;
    bool shownOnce_ = false;
    Picture icon_;
    bool iconSet_ = false;
    Journal& journal_;
};

// A picture box's surface, described rather than painted: what stands on it.
class HeadlessPictureBox final : public HeadlessControl<PictureBox> {
public:
    // `twipsScale`: the box's own units are twips (else pixels); sizes are outer sizes in
    // the container's units (pixels on the resident form).
    HeadlessPictureBox(HeadlessSystem& system, Geometry g, bool twipsScale);
    ~HeadlessPictureBox() override;
    Picture picture() const override { return picture_; }
    void setPicture(Picture p) override;
    Picture image() override;
    Handle hdc() override { return dc_; }
    void setWidth(double w) override;
    double scaleWidth() const override;
    double scaleHeight() const override;
    void paintPicture(const PictureBox& source, double dx, double dy, double dw, double dh, double sx, double sy,
                      double sw, double sh) override;

    // What the surface holds, one entry per act of drawing since it was last started afresh.
    std::vector<std::string> surface;
    // What each bitmap made by image() showed.
    static std::string describe(Handle bitmap);
    // The system cannot make the surface's bitmap (image() answers no picture).
    bool imageFails = false;
    // The surface starts afresh on the dark menu's ground (else the system's own), which
    // its description then begins with.
    bool darkGround = false;
    void draw(std::string what) { surface.push_back(std::move(what)); }

private:
    HeadlessSystem& system_;
    bool twips_;
    Handle dc_;
    Picture picture_;
};

class HeadlessMenuItem final : public MenuItem {
public:
    HeadlessMenuItem(std::uint32_t id, Text caption) : id(id), caption(std::move(caption)) {}
    bool visible() const override { return visible_; }
    void setVisible(bool v) override;
    Text tag() const override { return tag_; }
    void setTag(TextView t) override { tag_ = Text(t); }
    std::uint32_t id;
    Text caption;
    Handle face = 0;  // bitmap put on the item in place of its caption
    Text name;        // the text a screen reader speaks for a picture item
    Text text;        // the text the system keeps on it, which it reads keys from

private:
    bool visible_ = true;
    Text tag_;
};

// Form00: a hidden form with the popup menu and the item canvases.
class HeadlessResidentWindow final : public ResidentWindow {
public:
    HeadlessResidentWindow(HeadlessSystem& system, ResidentEvents& events);
    ~HeadlessResidentWindow() override;
    Form& form() override { return form_; }
    MenuItem& P_TSK(int i) override { return *items_.at(static_cast<std::size_t>(i)); }
    PictureBox& Picture1(int i) override { return *boxes_.at(static_cast<std::size_t>(i)); }
    PictureBox& PicWK() override { return *work_; }
    PictureBox& PicNASI() override { return *placeholder_; }
    void popupMenu(std::int32_t flags) override;
    void unload() override;
    void queueTrayMessage(float x) override { queued.push_back(x); }
    void setMenuColours(const std::optional<MenuColours>& colours) override;

    // --- for tests: act as the shell and the user would
    // Delivers a tray callback (the mouse message number arrives as x).
    void trayMessage(float x) { events_.Form_MouseMove(0, 0, x, 0); }
    // Tray callbacks put into the queue and not yet delivered, in order.
    std::vector<float> queued;
    // Delivers the queued callbacks, as the message loop does.
    void deliverQueued() {
        std::vector<float> now;
        now.swap(queued);
        for (float x : now) trayMessage(x);
    }
    // Another start asks this launcher for its menu, or only whether it would show it
    // (raises MenuAsked).
    bool askForMenu(bool onlyWhetherTaken = false) { return events_.MenuAsked(onlyWhetherTaken); }
    // The user types `typed` in the open popup while the item at `selected` is chosen
    // (raises MenuChar; no item's text claims a key).
    MenuKeyAnswer typeInMenu(char16_t typed, std::int32_t selected) { return events_.MenuChar(typed, selected); }
    // The user changes the system's colours, settings or display mode.
    void systemLookChanged() { events_.SystemLookChanged(); }
    // What the next popup does: returns the id of the chosen item, or nothing to close it.
    std::function<std::optional<std::uint32_t>(HeadlessResidentWindow&)> onPopup;
    // The visible items of P_Popup, in order.
    std::vector<const HeadlessMenuItem*> popupItems() const;
    HeadlessMenuItem& item(std::uint32_t id);
    HeadlessForm& headlessForm() { return form_; }
    HeadlessPictureBox& box(int i) { return *boxes_.at(static_cast<std::size_t>(i)); }
    bool unloaded = false;
    int popups = 0;
    // The colours the popup and the faces composed from now on are drawn in; none: the
    // system's own.
    std::optional<MenuColours> menuColours;

    // --- for the system's menu calls
    Handle menuBar() const { return bar_; }
    Handle subMenu() const { return popup_; }
    std::uint32_t idAt(std::int32_t pos) const;
    bool setFace(std::uint32_t id, Handle bitmap);
    bool setName(std::uint32_t id, TextView name, TextView text);

    static constexpr std::uint32_t kFirstSlotId = 1000, kSmallId = 2001, kSetId = 2002, kEndId = 2003,
                                   kSeparatorId = 0;

private:
    HeadlessSystem& system_;
    ResidentEvents& events_;
    HeadlessForm form_;
    Handle bar_, popup_;
    std::vector<std::unique_ptr<HeadlessMenuItem>> items_;  // the 31 slots
    std::vector<std::unique_ptr<HeadlessMenuItem>> all_;    // every item of P_Popup, in order
    std::vector<std::unique_ptr<HeadlessPictureBox>> boxes_;
    std::unique_ptr<HeadlessPictureBox> work_, placeholder_;
};

// Form01 with its designed controls.
class HeadlessSettingsWindow final : public SettingsWindow {
public:
    HeadlessSettingsWindow(HeadlessSystem& system, SettingsEvents& events);
    Form& form() override { return form_; }
    Label& DEF() override { return def_; }
    Label& STATES() override { return states_; }
    CheckBox& Check1() override { return check_; }
    ListBox& List1() override { return list_; }
    Button& B_DWN() override { return dwn_; }
    Button& B_UP() override { return up_; }
    Button& Command1() override { return c1_; }
    Button& Command2() override { return c2_; }
    Button& Command3() override { return c3_; }
    Button& Command4() override { return c4_; }
    Button& Command5() override { return c5_; }
    void unload() override;

    // --- for tests
    HeadlessForm& headlessForm() { return form_; }
    HeadlessListBox& list() { return list_; }
    HeadlessCheckBox& check() { return check_; }
    SettingsEvents& events() { return events_; }
    // The user drags the window's frame to a new outer size (twips).
    void resizeByUser(double width, double height) {
        form_.resizeTo(width, height);
        events_.Form_Resize();
    }
    // The user clicks the check box: it toggles and raises Click.
    void clickCheck() { check_.setValue(check_.value() == 1 ? 0 : 1); }
    bool unloaded = false;

private:
    SettingsEvents& events_;
    HeadlessForm form_;
    HeadlessLabel def_, states_;
    HeadlessCheckBox check_;
    HeadlessListBox list_;
    HeadlessButton dwn_, up_, c1_, c2_, c3_, c4_, c5_;
};

class HeadlessForms final : public Forms {
public:
    explicit HeadlessForms(HeadlessSystem& system) : system_(system) {}
    std::unique_ptr<ResidentWindow> createResidentWindow(ResidentEvents& events) override;
    std::unique_ptr<SettingsWindow> createSettingsWindow(SettingsEvents& events) override;

    // The windows made last, for tests to act on.
    HeadlessResidentWindow* resident = nullptr;
    // The system refuses to make the resident window (createResidentWindow answers null).
    bool residentWindowFails = false;
    HeadlessSettingsWindow* settings = nullptr;
    int settingsWindowsCreated = 0;

private:
    HeadlessSystem& system_;
};

}  // namespace bq::platform::headless
