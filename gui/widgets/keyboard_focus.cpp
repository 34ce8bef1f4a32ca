#include "gui/widgets/keyboard_focus.h"

#include <imgui_internal.h>

#include <algorithm>

namespace varnholt::gui {

KeyboardFocus::KeyboardFocus(std::size_t control_count)
    : ids_(control_count, 0), usable_(control_count, false), usable_last_(control_count, false) {}

bool KeyboardFocus::Shows(ImGuiID id, bool inputable) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  return id != 0 && ((id == g.NavId && !g.NavDisableHighlight) || (inputable && id == g.ActiveId));
}

void KeyboardFocus::BeginFrame(std::span<const Control> ring) {
  const int enter = ImGui::GetKeyIndex(ImGuiKey_Enter), keypad_enter = ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter);
  enter_ = ImGui::IsKeyPressed(enter, false) || ImGui::IsKeyPressed(keypad_enter, false);
  enter_used_ = false;
  escape_ = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  closing_key_last_ = closing_key_;
  closing_key_ = enter_ || escape_ || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space), false);
  ring_.assign(ring.begin(), ring.end());
  usable_last_.swap(usable_);
  std::fill(usable_.begin(), usable_.end(), false);

  popup_open_ = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
  return_to_.reset();
  if (holder_ && popup_seen_ && !popup_open_) {
    // What was over the form has closed (in the last frame, or just now by
    // Escape): the focus goes back where it was.
    return_to_ = holder_;
    return_ring_ = holder_ring_ || closing_key_ || closing_key_last_;
  } else if (holder_ && holder_ring_ && escape_ && !popup_seen_ && !popup_open_) {
    // ImGui lets go of the focus on Escape; a field lets go of its editing.
    return_to_ = holder_;
    return_ring_ = true;
  }
  HandleTab(ring);
}

void KeyboardFocus::EndFrame() {
  popup_seen_ = popup_open_ || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
  return_to_.reset();  // a control not drawn in this frame has gone
}

bool KeyboardFocus::InRing(Control control) const {
  return std::find(ring_.begin(), ring_.end(), control) != ring_.end();
}

void KeyboardFocus::HandleTab(std::span<const Control> ring) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiIO& io = ImGui::GetIO();
  if (!ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Tab)) || io.KeyCtrl || io.KeyAlt) return;
  // ImGui's own request, made in NewFrame, would only visit text fields.
  if (g.NavMoveSubmitted && (g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing) != 0) ImGui::NavMoveRequestCancel();
  if (list_open_) return;        // the open list keeps the keyboard
  std::vector<Control> visited;  // as drawn in the last frame
  for (Control control : ring) {
    if (usable_last_[control]) visited.push_back(control);
  }
  if (visited.empty()) return;
  // The focus is on the field being edited, or else on the control that
  // shows it; with neither, Tab starts at either end, as ImGui's own does.
  const ImGuiID current = g.ActiveId != 0 ? g.ActiveId : !g.NavDisableHighlight ? g.NavId : 0;
  const auto at = std::find_if(visited.begin(), visited.end(),
                               [this, current](Control control) { return current != 0 && ids_[control] == current; });
  const std::size_t count = visited.size();
  std::size_t next = io.KeyShift ? count - 1 : 0;
  if (at != visited.end())
    next = (static_cast<std::size_t>(at - visited.begin()) + (io.KeyShift ? count - 1 : 1)) % count;
  request_ = visited[next];
}

void KeyboardFocus::Focus(ImGuiID id, bool ring) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ImGui::SetFocusID(id, g.CurrentWindow);
  g.NavDisableHighlight = !ring;
  if (ring) g.NavDisableMouseHover = true;  // as after a move with the keyboard
}

void KeyboardFocus::Track(Control control, ImGuiID id, Kind kind, bool enabled) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  ids_[control] = id;
  usable_[control] = enabled && id != 0;
  if (id == 0) return;
  if (return_to_ == control) {
    return_to_.reset();
    if (enabled) Focus(id, return_ring_);
  }
  if (request_ == control && g.LastItemData.ID == id) {
    request_.reset();
    ImGui::SetKeyboardFocusHere(-1);
  }
  if (!enabled) {
    // A disabled control shows no ring, but the form remembers who had it.
    if (g.NavId == id) g.NavDisableHighlight = true;
    return;
  }
  // Who has the keyboard, while nothing is over the form.
  if (popup_open_ || !InRing(control)) return;
  // A field that was being edited until this frame's Enter or Escape had the ring.
  if (kind == Kind::kField && (g.ActiveId == id || g.ActiveIdPreviousFrame == id)) {
    holder_ = control;
    holder_ring_ = true;
  } else if (g.NavId == id) {
    holder_ = control;
    holder_ring_ = !g.NavDisableHighlight;
  }
}

bool KeyboardFocus::Field(Control control, bool entered) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiID id = g.LastItemData.ID;
  Track(control, id, Kind::kField, (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0);
  // A field being edited wears the ring that ImGui gives only the others, so
  // that the keyboard's place shows wherever it is.
  if (id != 0 && g.ActiveId == id) {
    ImGui::RenderNavHighlight(g.LastItemData.Rect, id,
                              ImGuiNavHighlightFlags_TypeDefault | ImGuiNavHighlightFlags_AlwaysDraw);
  }
  // Enter that the field took, or that starts its editing, is its own; the
  // field keeps the ring after its editing ends with Enter.
  if (enter_ && id != 0 && (entered || g.ActiveId == id || (g.NavId == id && !g.NavDisableHighlight))) {
    enter_used_ = true;
  }
  if (entered) Focus(id, true);
  return entered;
}

bool KeyboardFocus::Button(Control control, bool clicked) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiID id = g.LastItemData.ID;
  const bool enabled = (g.LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0;
  Track(control, id, Kind::kButton, enabled);
  if (enter_ && !enter_used_ && enabled && id != 0 && id == g.NavId && !g.NavDisableHighlight) {
    enter_used_ = true;
    return true;
  }
  return clicked;
}

std::optional<int> KeyboardFocus::Select(Control control, const char* label, std::span<const char* const> items,
                                         int selected, const char* placeholder) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const ImGuiID id = ImGui::GetID(label);
  const bool enabled = (g.CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
  const bool ring_before = g.NavId == id && !g.NavDisableHighlight;
  const int count = static_cast<int>(items.size());
  std::optional<int> chosen;
  const bool open = ImGui::BeginCombo(label, selected >= 0 && selected < count ? items[selected] : placeholder);
  if (open) {
    if (!list_open_) {
      // The list has just opened over the form: the select had the keyboard.
      holder_ = control;
      holder_ring_ = ring_before;
    }
    std::optional<int> hovered, keyboards;
    for (int i = 0; i < count; ++i) {
      if (ImGui::Selectable(items[i], i == selected)) chosen = i;  // ImGui closes the list
      if (i == selected) ImGui::SetItemDefaultFocus();
      if (ImGui::IsItemHovered()) hovered = i;
      if (g.LastItemData.ID == g.NavId) keyboards = i;
    }
    // Enter chooses the highlighted item: the one under the mouse while the
    // mouse leads, else the keyboard's.
    if (enter_ && !enter_used_) {
      enter_used_ = true;
      const std::optional<int> highlighted = g.NavDisableHighlight && hovered ? hovered : keyboards;
      if (!chosen && highlighted) {
        chosen = highlighted;
        ImGui::CloseCurrentPopup();
      }
    }
    ImGui::EndCombo();
  } else if (enter_ && !enter_used_ && enabled && ring_before) {
    ImGui::ActivateItem(id);  // Enter opens the list, as Space does
    enter_used_ = true;
  }
  list_open_ = open;
  Track(control, id, Kind::kSelect, enabled);
  return chosen;
}

bool KeyboardFocus::TakeEnter() {
  if (!enter_ || enter_used_) return false;
  enter_used_ = true;
  return true;
}

}  // namespace varnholt::gui
