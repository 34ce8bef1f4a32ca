// The keyboard's way through a form drawn with Dear ImGui 1.86, which does
// only part of it itself (its navigation presses the focused button with
// Space and moves by the arrows, but tabs through text fields only, leaves
// Enter to each widget and drops the focus on Escape).
//
// What it promises:
// - Tab and Shift+Tab move through the owner's controls in the owner's order,
//   the enabled ones only, round and round; ImGui's own Tab is cancelled.
// - The focus is ImGui's navigation ring; a field being edited wears one too.
// - Enter presses the focused button and nothing else does: a text field
//   takes it as the owner asks (ImGuiInputTextFlags_EnterReturnsTrue), a
//   focused select opens its list, and in an open list Enter chooses the
//   highlighted item (the one under the mouse, else the keyboard's) and
//   closes the list. Whatever Enter did, no other control gets it; TakeEnter
//   hands on an Enter that no control took.
// - In an open list the arrows move (ImGui) and Escape closes it with no change.
// - Escape never takes the focus away: on a button it stays, in a field being
//   edited it ends the editing (ImGui puts back the text the field had when
//   the editing began) and the field keeps the ring.
// - When something over the form closes (a select's list, a modal dialog),
//   the focus returns to the control that had it before (the select, the
//   button that opened the dialog, the field, also a button that was hidden
//   meanwhile), with its ring if it showed one then or the keyboard closed it.
//
// Controls are the owner's numbers, 0 to count - 1. Each frame: BeginFrame
// first (after ImGui::NewFrame), then each control right after it is drawn
// (Field, Button, Select), EndFrame last. UI thread, inside a frame.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include <imgui.h>

namespace varnholt::gui {

class KeyboardFocus {
 public:
  using Control = std::size_t;

  explicit KeyboardFocus(std::size_t control_count);

  // ring: the controls Tab visits now, in order; of these, the ones drawn
  // enabled in the last frame count.
  void BeginFrame(std::span<const Control> ring);
  void EndFrame();

  // A text field, the last item drawn. entered: it took Enter (what
  // ImGui::InputText returns with ImGuiInputTextFlags_EnterReturnsTrue),
  // returned as it is.
  bool Field(Control control, bool entered);
  // A button, the last item drawn: whether it was clicked (or pressed with
  // Space) or Enter pressed it.
  bool Button(Control control, bool clicked);
  // A select (ImGui's combo) with its items, drawn here at the cursor, as
  // wide as ImGui's next item width. Returns the item chosen in this frame;
  // nothing when none was.
  std::optional<int> Select(Control control, const char* label, std::span<const char* const> items, int selected,
                            const char* placeholder);
  // The ImGui id of a control as last drawn; 0 before.
  ImGuiID IdOf(Control control) const { return ids_[control]; }

  // Moves the focus to control when it is next drawn (a new dialog's OK).
  void Request(Control control) { request_ = control; }
  // This frame's Enter, if no control took it: taken now.
  bool TakeEnter();

  // Whether the item with this id shows the keyboard focus: the ring of
  // ImGui's navigation, or the field being edited.
  static bool Shows(ImGuiID id, bool inputable);

 private:
  enum class Kind { kButton, kField, kSelect };
  // Records a control drawn in this frame and gives it the focus asked for.
  void Track(Control control, ImGuiID id, Kind kind, bool enabled);
  // Puts the focus on the control just drawn, with its ring or without.
  void Focus(ImGuiID id, bool ring);
  void HandleTab(std::span<const Control> ring);
  bool InRing(Control control) const;

  std::vector<ImGuiID> ids_;
  std::vector<bool> usable_;       // drawn enabled in this frame
  std::vector<bool> usable_last_;  // and in the last, which Tab goes by
  std::vector<Control> ring_;      // this frame's

  std::optional<Control> request_;  // where Tab, or the owner, sends the focus
  // The form's control that has the keyboard, frozen while something is over
  // the form, and whether it showed its ring.
  std::optional<Control> holder_;
  bool holder_ring_ = false;
  std::optional<Control> return_to_;  // the focus goes back there this frame
  bool return_ring_ = false;

  bool popup_open_ = false;        // something over the form at the start of this frame
  bool popup_seen_ = false;        // at some point of the last frame
  bool list_open_ = false;         // the select's list, at the end of the last frame
  bool enter_ = false;             // Enter went down in this frame,
  bool enter_used_ = false;        // and a control took it
  bool escape_ = false;            // Escape went down in this frame
  bool closing_key_ = false;       // Enter, Escape or Space went down in this frame
  bool closing_key_last_ = false;  // or in the last
};

}  // namespace varnholt::gui
