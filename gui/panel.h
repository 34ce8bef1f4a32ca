// The control panel's window content: the task form, the run area and the
// dialogs, drawn with Dear ImGui and nothing else.
//
// The panel owns the form's state and its handlers (setBusy, saveToken,
// chooseInputFile, startTrace). It knows nothing of the window system or of
// OpenGL: a caller creates the ImGui context and fonts, then calls Draw() once
// per frame between ImGui::NewFrame() and ImGui::Render(). Everything here runs
// on the UI thread; background work reaches the panel only through the UI
// queue. Dialogs never block: each request is queued and they appear one after
// another, each modal over the form until OK closes it.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "error/error.h"
#include "gui/fonts.h"
#include "gui/trace_job.h"

namespace varnholt::gui {

class FileDialog;

// The widgets whose places the panel records while drawing.
enum class Widget {
  kHeading,
  kTokenField,
  kSaveButton,
  kInputPathField,
  kOpenButton,
  kOutputNameField,
  kCommandSelect,
  kRunButton,
  kProgressBar,
  kStatusLabel,
  kDialogOk,
};
inline constexpr std::size_t kWidgetCount = static_cast<std::size_t>(Widget::kDialogOk) + 1;

// Where a widget was drawn in the last frame, in ImGui's screen coordinates.
struct WidgetPlace {
  ImVec2 min;
  ImVec2 max;
  bool enabled = true;
  ImVec2 Centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

struct PanelDependencies {
  // Writes the token file (Store in tracers).
  std::function<ErrorOr<void>(std::string_view token)> storeToken;
  // Not owned; outlives the panel.
  FileDialog* fileDialog = nullptr;
  // Starts runTraceJob in the background with the given copies and returns at once.
  std::function<void(TraceJobParams)> launchJob;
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

  // token: the token file's content when the window is built.
  Panel(PanelDependencies dependencies, Fonts fonts, float scale, std::string token);

  // One frame of the window's content, filling the whole display.
  void Draw();

  // The two looks: busy hides the run button, shows the animated progress bar,
  // sets the status and disables the form; idle undoes all but the status.
  void setBusy(bool busy);
  void saveToken();
  void chooseInputFile();
  void startTrace();

  void setStatus(std::string text);
  // How far the running trace has come.
  void setProgress(const tracers::TraceCounts& counts);
  void showError(std::string message);
  void showInformation(std::string title, std::string message);

  bool Busy() const { return busy_; }
  const std::string& Token() const { return token_; }
  const std::string& InputPath() const { return inputPath_; }
  const std::string& OutputName() const { return outputName_; }
  // The selected command; empty when nothing is selected.
  std::string Command() const;
  const std::string& Status() const { return status_; }
  // The dialog on screen (or about to be), nullptr when none.
  const Dialog* CurrentDialog() const { return dialogs_.empty() ? nullptr : &dialogs_.front(); }
  std::size_t DialogCount() const { return dialogs_.size(); }
  // Where the widget was drawn in the last frame; nothing when it was not drawn.
  std::optional<WidgetPlace> Place(Widget widget) const { return places_[static_cast<std::size_t>(widget)]; }

 private:
  void drawForm();
  void drawRunArea(float bottom);
  void drawDialog();
  void record(Widget widget);

  PanelDependencies dependencies_;
  Fonts fonts_;
  float scale_;

  std::string token_;
  std::string inputPath_;
  std::string outputName_ = "output.csv";
  int command_ = 0;  // index into the command list; -1 when none
  std::string status_ = "Готов к работе";
  std::optional<tracers::TraceCounts> progress_;
  bool busy_ = false;
  bool choosingFile_ = false;

  std::deque<Dialog> dialogs_;
  unsigned dialogSerial_ = 0;  // gives each dialog a fresh popup
  std::array<std::optional<WidgetPlace>, kWidgetCount> places_;
};

}  // namespace varnholt::gui
