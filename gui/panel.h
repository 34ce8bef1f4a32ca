// The control panel's window content: the task form, the run area and the
// dialogs, drawn with Dear ImGui and nothing else.
//
// The panel owns the form's state and its handlers (setBusy, saveToken,
// chooseInputFile, startTrace). It knows nothing of the window system or of
// OpenGL: a caller creates the ImGui context and fonts, then calls Draw() once
// per frame between ImGui::NewFrame() and ImGui::Render(). Everything here runs
// on the UI thread; background work reaches the panel only through the UI
// queue. Dialogs never block: each request is queued and they appear one after
// another, each modal over the form until OK (or Escape) closes it. While the
// file-open dialog is open the form is inert too: only the open button
// responds, and it brings that dialog to the front.
//
// The keyboard reaches every control (gui/widgets/keyboard_focus.h): Tab and
// Shift+Tab move through the enabled controls in reading order, the focus is
// drawn as a ring, Space or Enter presses the focused button, Enter in the
// token field saves and in the output name field runs the trace; Enter on
// the command select opens its list and never runs. After a dialog or the
// list closes, the focus is where it was. The caller enables ImGui's keyboard
// navigation (ImGuiConfigFlags_NavEnableKeyboard).
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "error/error.h"
#include "gui/fonts.h"
#include "gui/job/trace_job.h"
#include "gui/widgets/keyboard_focus.h"
#include "gui/widgets/message_view.h"
#include "tracers/trace_progress.h"

namespace varnholt::gui {

class FileDialog;
class Panel;
class TaskbarProgress;

// The widgets whose places the panel records while drawing.
enum class Widget {
  kHeading,
  kTokenField,
  kSaveButton,
  kInputPathField,
  kInputPathTooltip,  // the whole input path, while the mouse is over its field
  kOpenButton,
  kOutputNameField,
  kCommandSelect,
  kRunButton,
  kProgressBar,
  kStatusLabel,
  kProgressCounts,  // the counts under the progress bar, once there are any
  kStopButton,      // under the counts, in the busy look
  kDialogMessage,   // the dialog's message region
  kDialogOk,
  kDialogCopy,
};
inline constexpr std::size_t kWidgetCount = static_cast<std::size_t>(Widget::kDialogCopy) + 1;

// Where a widget was drawn in the last frame, in ImGui's screen coordinates.
struct WidgetPlace {
  ImVec2 min;
  ImVec2 max;
  bool enabled = true;
  bool focused = false;  // the keyboard focus is on it, and shown
  ImVec2 Centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

struct PanelDependencies {
  // Writes the token file (Store in tracers).
  std::function<ErrorOr<void>(std::string_view token)> store_token;
  // Not owned; outlives the panel.
  FileDialog* file_dialog = nullptr;
  // Starts runTraceJob in the background with the given copies and returns at
  // once; the job tells the panel given, the one that launches it, how it goes.
  std::function<void(TraceJobParams, Panel&)> launch_job;
  // Asks the running job to stop and returns at once; the job then ends by
  // itself, telling the window as it ends.
  std::function<void()> stop_job;
  // The window's taskbar button; not owned, outlives the panel; may be null.
  TaskbarProgress* taskbar = nullptr;
  // Offers text selected in a dialog as the desktop's selection of the
  // moment (X11's PRIMARY, which a middle click pastes); may be empty.
  std::function<void(std::string_view text)> set_primary_selection;
  // The longest text, in bytes, that a copy hands to the desktop's clipboard
  // (gui/desktop/desktop.h: LongestSelection); a longer one is not copied.
  std::size_t longest_copy = static_cast<std::size_t>(-1);
};

// The colours and paddings of the panel, scaled for the screen.
void ApplyPanelStyle(float scale);

class Panel {
 public:
  struct Dialog {
    enum class Kind { kError, kInformation };
    Kind kind;
    std::string title;
    std::string message;
  };

  // token: the token file's content when the window is built. fonts: not
  // owned, outlives the panel; the panel notes in it the characters its
  // texts need.
  Panel(PanelDependencies dependencies, PanelFonts& fonts, std::string token);

  // One frame of the window's content, filling the whole display.
  void Draw();

  // The two looks: busy hides the run button, shows the progress bar
  // (sweeping until the first counts) and the stop button, sets the status,
  // disables the form and forgets earlier counts; idle undoes all but the
  // status.
  void setBusy(bool busy);
  // The job's counts: the bar fills with the numbers sent, then with the
  // records received (gui/widgets/progress_text.h), the counts, rate and time under
  // it and the taskbar button follow, until the job ends; ignored in the
  // idle look.
  void SetProgress(const tracers::TraceCounts& counts);
  void saveToken();
  // Opens the file-open dialog where the user works: in the input file's
  // folder, else the last folder chosen, else the working folder.
  void chooseInputFile();
  void startTrace();
  // The stop button: asks the job to stop, once; the button stays disabled
  // until the job ends.
  void StopTrace();
  // Files dropped on the window: one file becomes the input path as if chosen
  // in the file-open dialog. A folder or several files change nothing but the
  // status, which says to drop one file (until a file comes or a job
  // starts). Ignored while busy, while a dialog is open and while the
  // file-open dialog is.
  void DropFiles(const std::vector<std::string>& paths);

  // The fonts were built again, at another scale or with glyphs gained.
  // Between frames.
  void FontsChanged();
  // The smallest window, in the units of ImGui's display size, that shows the
  // whole form and run area in both looks; known after the first frame.
  ImVec2 MinimumSize() const { return minimum_size_; }
  // Whether the next frames differ with no input: the progress bar sweeps,
  // a long message is still being looked through or broken into lines, or a
  // selection held beyond the message's edge scrolls it.
  bool WantsFrames() const;
  // When the look next changes by itself, short of that, in ImGui's time
  // (ImGui::GetTime()): the next second of the clock under the bar, the
  // moment "Скопировано" goes; nothing when only input or the job's news
  // change it.
  std::optional<double> WakeAt() const;
  // Whether the dialog's copy button says "Скопировано": for a moment
  // after it or Ctrl+C copied.
  bool ShowsCopied() const;

  void SetStatus(std::string text);
  void ShowError(std::string message);
  void ShowInformation(std::string title, std::string message);

  bool Busy() const { return busy_; }
  bool StopRequested() const { return stop_requested_; }
  bool ChoosingFile() const { return choosing_file_; }
  // The counts on show; nothing before the first SetProgress of a job.
  const std::optional<tracers::TraceCounts>& Progress() const { return progress_; }
  // Their two lines as the last frame showed them, sent and received; empty before.
  const std::array<std::string, 2>& CountsShown() const { return counts_shown_; }
  const std::string& Token() const { return token_; }
  const std::string& InputPath() const { return input_path_; }
  // What the input path field showed in the last frame: the path's end when it is too long.
  const std::string& InputPathShown() const { return input_path_shown_; }
  const std::string& OutputName() const { return output_name_; }
  // The selected command; empty when nothing is selected.
  std::string Command() const;
  const std::string& Status() const { return status_; }
  // The dialog on screen (or about to be), nullptr when none.
  const Dialog* CurrentDialog() const { return dialogs_.empty() ? nullptr : &dialogs_.front(); }
  std::size_t DialogCount() const { return dialogs_.size(); }
  // Where the widget was drawn in the last frame; nothing when it was not drawn.
  std::optional<WidgetPlace> Place(Widget widget) const { return places_[static_cast<std::size_t>(widget)]; }

 private:
  // After a button is drawn: records it and tells whether it was clicked or
  // pressed with the keyboard.
  bool Pressed(Widget widget, bool clicked);
  void DrawForm();
  void DrawRunArea(float bottom);
  float RunAreaHeight(bool busy, int count_lines, int status_lines) const;
  void DrawDialog();
  // Offers the dialog's selection, once made, as the desktop's selection.
  void OfferSelection(std::string_view message);
  void UpdateMinimumSize(float form_bottom);
  void AcceptInputFile(ErrorOr<std::optional<std::string>> chosen);
  void ShowDropHint(std::string hint);
  // Where the last item was drawn, or the given one.
  void Record(Widget widget);
  void RecordItem(Widget widget, ImVec2 min, ImVec2 max, ImGuiID id, int item_flags);

  PanelDependencies dependencies_;
  PanelFonts& panel_fonts_;
  Fonts fonts_;  // those of panel_fonts_ as last built
  float scale_;

  std::string token_;
  std::string input_path_;
  std::string input_path_shown_;
  std::string last_folder_;  // of the last file chosen in the file-open dialog
  std::string output_name_ = "output.csv";
  int command_ = 0;  // index into the command list; -1 when none
  std::string status_ = "Готов к работе";
  std::optional<std::string> status_under_hint_;  // the status a drop's hint replaced
  bool busy_ = false;
  bool stop_requested_ = false;  // this job's stop button was pressed
  double busy_since_ = 0;        // ImGui's time when the look last changed
  bool choosing_file_ = false;
  std::optional<tracers::TraceCounts> progress_;
  std::array<std::string, 2> counts_shown_;

  std::deque<Dialog> dialogs_;
  unsigned dialog_serial_ = 0;       // gives each dialog a fresh popup
  MessageView message_view_;         // the current dialog's message
  std::string_view offered_;         // the part of it last offered as the desktop's selection
  double copied_until_ = 0;          // ImGui's time when "Скопировано" goes
  std::size_t message_scanned_ = 0;  // its bytes whose characters were looked at for the fonts
  std::array<std::optional<WidgetPlace>, kWidgetCount> places_;
  KeyboardFocus focus_{kWidgetCount};
  ImVec2 minimum_size_;
};

}  // namespace varnholt::gui
