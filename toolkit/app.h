// The form toolkit's application runtime: the application and the screen, the command line, message
// boxes, the message loop, how every event runs, and the end of the program.
#pragma once

#include <functional>
#include <string>

namespace toolkit {

class Application {
public:
    std::string Title = "Orvelanto";
    // False hides every window of the program from the task list (skip-taskbar on X).
    void set_TaskVisible(bool visible);
    bool TaskVisible() const { return task_visible_; }
    std::string Path() const;     // the folder that holds the program file, without a trailing separator
    std::string EXEName() const;  // the program file's name without its extension

private:
    bool task_visible_ = true;
};
extern Application App;

class ScreenObject {
public:
    float TwipsPerPixelX() const;  // 1440 / the display's horizontal DPI (Xft.dpi, else 96)
    float TwipsPerPixelY() const;
    float Width() const;   // screen width in twips
    float Height() const;  // screen height in twips
};
extern ScreenObject Screen;

// The argument text after the program's name; set once from main's arguments (joined by one blank).
void set_command_line(int argc, char** argv);
std::string Command();

// Modal message box; `buttons` 0 (OK) or 16 (stop icon and OK); returns 1 (OK) when closed.
// An empty title means App.Title.
int MsgBox(const std::string& prompt, int buttons = 0, const std::string& title = "");

// The message box of an error that ends the program: its text also goes to standard error as one line,
// "orvelanto: <title>: <text>" (line breaks folded into blanks), since a box can be hidden or unseen.
int FatalMsgBox(const std::string& prompt, int buttons = 0, const std::string& title = "");

// Ends the program at once: no further event of any form runs, nothing is restored.
[[noreturn]] void End();

// Runs the message loop until the last loaded form unloads (or End). Returns the exit status.
int run_message_loop();

// Runs an event handler the way the toolkit raises every event: an Error that reaches it ends the
// program (unhandled_error); other exceptions pass through. After End nothing runs.
void raise_event(const std::function<void()>& handler);

}  // namespace toolkit
