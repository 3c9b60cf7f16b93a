// boxwatch: runs a program, answers each of its message boxes with OK and
// writes what the boxes showed and the program's exit code to a report.
//
//   boxwatch.exe [--new-console [--title=TEXT]] [--any-process]
//                [--capture <folder>] <report-file> <program> [args...]
//
// With --new-console the program gets a console window of its own, as when
// it is started from a command window; the report then tells, at the first
// box, whether that window is still visible and which title its console
// has. --title gives that console its first title (an empty TEXT included).
// --any-process answers the boxes of any other process too: of a program that
// the started one (cmd.exe, say) runs in turn.
// --capture also writes each box, as it stands on the screen with its frame
// and caption, to <folder>\<n>.bmp (n = 1 for the first box).
//   boxwatch.exe --hold
//
// --hold keeps the prefix's desktop open until the process is killed: Wine
// ends the desktop process a few seconds after the last program that uses
// it, and starting it again delays the next box by up to 12 s.
//
// Report lines, in order (fields separated by tabs; in the fields the bytes
// backslash, line feed, carriage return and tab are written as \\ \n \r \t,
// every other byte is the ANSI text exactly as the window holds it):
//   BOX<TAB>caption<TAB>icon<TAB>text      icon: error, warning, information,
//                                          question, none or unknown
//   CONSOLE<TAB>state                      --new-console only: visible, hidden
//                                          or none (no new console window)
//   TITLE<TAB>text                         --new-console only: the console's
//                                          title in UTF-8, or ERROR<TAB>n
//   PICTURE<TAB>file name                  --capture only: the box's picture
//   TIMEOUT                                the program was killed
//   EXIT<TAB>code                          unsigned decimal
//   ERROR<TAB>what<TAB>GetLastError        boxwatch itself failed
//
// The own command line is taken in UTF-16 so that folder names of any
// language reach the program unchanged.

#include <windows.h>

#include <cstdio>
#include <string>

#include <vector>

#include "report_escape.h"
#include "window_picture.h"

namespace {

const DWORD kTimeoutMs = 60000;
const DWORD kPollMs = 20;
const DWORD kIconPaintMs = 1000;
const DWORD kCloseWaitMs = 5000;
const DWORD kPictureSettleMs = 2000;
const int kIconSize = 32;

// Quotes one argument so that the C run time's parser gives it back as is.
std::wstring QuoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"')
      out.append(backslashes * 2 + 1, L'\\');
    else
      out.append(backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

class Report {
 public:
  explicit Report(const wchar_t* path) : file_(_wfopen(path, L"wb")) {}
  ~Report() {
    if (file_)
      fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }
  // Flushed per line so that a killed run still leaves what it saw.
  void Line(const std::string& line) {
    fwrite(line.data(), 1, line.size(), file_);
    fputc('\n', file_);
    fflush(file_);
  }

 private:
  FILE* file_;
};

std::string WindowText(HWND hwnd) {
  char buf[4096] = "";
  GetWindowTextA(hwnd, buf, sizeof buf);
  return buf;
}

std::string BoxText(HWND box) {
  char buf[8192] = "";
  GetDlgItemTextA(box, 0xFFFF, buf, sizeof buf);
  return buf;
}

struct FindBox {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK FindBoxProc(HWND hwnd, LPARAM lparam) {
  FindBox* find = reinterpret_cast<FindBox*>(lparam);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  char cls[64] = "";
  if ((find->pid == 0 ? pid != GetCurrentProcessId() : pid == find->pid) && IsWindowVisible(hwnd) &&
      GetClassNameA(hwnd, cls, sizeof cls) && lstrcmpA(cls, "#32770") == 0) {
    find->found = hwnd;
    return FALSE;
  }
  return TRUE;
}

HWND FindMessageBox(DWORD pid) {
  FindBox find = {pid, nullptr};
  EnumWindows(FindBoxProc, reinterpret_cast<LPARAM>(&find));
  return find.found;
}

BOOL CALLBACK FindIconProc(HWND hwnd, LPARAM lparam) {
  char cls[64] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  LONG style = GetWindowLongA(hwnd, GWL_STYLE);
  if (lstrcmpiA(cls, "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON) {
    *reinterpret_cast<HWND*>(lparam) = hwnd;
    return FALSE;
  }
  return TRUE;
}

// 32x32 pixels of a DC area as 0x00RRGGBB values.
std::vector<DWORD> Pixels(HDC source, int x, int y) {
  HDC mem = CreateCompatibleDC(source);
  HBITMAP bmp = CreateCompatibleBitmap(source, kIconSize, kIconSize);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, kIconSize, kIconSize, source, x, y, SRCCOPY);
  SelectObject(mem, old);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = kIconSize;
  bi.bmiHeader.biHeight = -kIconSize;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> px(kIconSize * kIconSize);
  GetDIBits(mem, bmp, 0, kIconSize, px.data(), &bi, DIB_RGB_COLORS);
  DeleteObject(bmp);
  DeleteDC(mem);
  for (DWORD& p : px)
    p &= 0x00FFFFFF;
  return px;
}

// A system icon as it looks drawn on the given background.
std::vector<DWORD> IconPixels(HICON icon, COLORREF background) {
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, kIconSize, kIconSize);
  HGDIOBJ old = SelectObject(mem, bmp);
  HBRUSH brush = CreateSolidBrush(background);
  RECT all = {0, 0, kIconSize, kIconSize};
  FillRect(mem, &all, brush);
  DeleteObject(brush);
  DrawIconEx(mem, 0, 0, icon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
  std::vector<DWORD> px = Pixels(mem, 0, 0);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return px;
}

std::string IdentifyIcon(HWND box) {
  HWND control = nullptr;
  EnumChildWindows(box, FindIconProc, reinterpret_cast<LPARAM>(&control));
  // The handle itself means nothing in this process, but zero tells that
  // the box has no icon.
  if (!control || !IsWindowVisible(control) || !SendMessageA(control, STM_GETICON, 0, 0))
    return "none";

  static const struct {
    LPCSTR id;
    const char* name;
  } kIcons[] = {{IDI_ERROR, "error"},
                {IDI_WARNING, "warning"},
                {IDI_INFORMATION, "information"},
                {IDI_QUESTION, "question"}};

  DWORD start = GetTickCount();
  do {
    RECT rc;
    GetWindowRect(control, &rc);
    HDC screen = GetDC(nullptr);
    std::vector<DWORD> shown = Pixels(screen, rc.left, rc.top);
    ReleaseDC(nullptr, screen);
    DWORD bg = shown[0];
    COLORREF background = RGB((bg >> 16) & 0xFF, (bg >> 8) & 0xFF, bg & 0xFF);
    for (const auto& icon : kIcons) {
      if (IconPixels(LoadIconA(nullptr, icon.id), background) == shown)
        return icon.name;
    }
    Sleep(50);
  } while (GetTickCount() - start < kIconPaintMs);
  return "unknown";
}

// Top-level console windows: Wine's and Windows' own class names.
struct ConsoleWindows {
  std::vector<HWND> found;
};

BOOL CALLBACK ConsoleWindowProc(HWND hwnd, LPARAM lparam) {
  char cls[64] = "";
  GetClassNameA(hwnd, cls, sizeof cls);
  if (lstrcmpA(cls, "WineConsoleClass") == 0 || lstrcmpA(cls, "ConsoleWindowClass") == 0)
    reinterpret_cast<ConsoleWindows*>(lparam)->found.push_back(hwnd);
  return TRUE;
}

std::vector<HWND> ConsoleWindowList() {
  ConsoleWindows windows;
  EnumWindows(ConsoleWindowProc, reinterpret_cast<LPARAM>(&windows));
  return windows.found;
}

// The state of the console windows that appeared since `before` was taken.
std::string NewConsoleState(const std::vector<HWND>& before) {
  std::string state = "none";
  for (HWND hwnd : ConsoleWindowList()) {
    bool old = false;
    for (HWND seen : before)
      old = old || seen == hwnd;
    if (old)
      continue;
    if (IsWindowVisible(hwnd))
      return "visible";
    state = "hidden";
  }
  return state;
}

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size,
                        nullptr, nullptr);
  return out;
}

// The title of the program's console as it stands, read by joining it.
std::string ConsoleTitleOf(DWORD pid) {
  FreeConsole();
  if (!AttachConsole(pid))
    return "ERROR\t" + std::to_string(GetLastError());
  std::vector<wchar_t> title(65536, L'\0');
  SetLastError(ERROR_SUCCESS);
  const DWORD length = GetConsoleTitleW(title.data(), static_cast<DWORD>(title.size()));
  const DWORD error = GetLastError();
  FreeConsole();
  if (length == 0 && error != ERROR_SUCCESS)
    return "ERROR\t" + std::to_string(error);
  return EscapeField(Utf8(title.data()));
}

// The box's picture as <folder>\<number>.bmp, named in the report.
void CapturePicture(Report& report, HWND box, const std::wstring& folder, int number) {
  const std::wstring path = folder + L"\\" + std::to_wstring(number) + L".bmp";
  if (window_picture::WriteBmp(window_picture::GrabSettled(box, kPictureSettleMs), path.c_str()))
    report.Line("PICTURE\t" + std::to_string(number) + ".bmp");
  else
    report.Line("ERROR\tcapture\t" + std::to_string(GetLastError()));
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv && argc == 2 && lstrcmpW(argv[1], L"--hold") == 0) {
    GetDesktopWindow();
    for (;;)
      Sleep(INFINITE);
  }
  bool newConsole = false;
  bool titled = false;
  bool anyProcess = false;
  std::wstring title;
  std::wstring captureFolder;
  int first = 1;  // the report file's argument
  for (; argv && first < argc && wcsncmp(argv[first], L"--", 2) == 0; ++first) {
    if (lstrcmpW(argv[first], L"--new-console") == 0) {
      newConsole = true;
    } else if (lstrcmpW(argv[first], L"--any-process") == 0) {
      anyProcess = true;
    } else if (wcsncmp(argv[first], L"--title=", 8) == 0) {
      titled = true;
      title = argv[first] + 8;
    } else if (lstrcmpW(argv[first], L"--capture") == 0 && first + 1 < argc) {
      captureFolder = argv[++first];
    } else {
      break;
    }
  }
  if (!argv || argc < first + 2) {
    fputs(
        "usage: boxwatch [--new-console [--title=TEXT]] [--any-process] [--capture <folder>]"
        " <report-file> <program> [args...] | --hold\n",
        stderr);
    return 2;
  }
  Report report(argv[first]);
  if (!report.ok()) {
    fputs("boxwatch: cannot write the report file\n", stderr);
    return 2;
  }

  std::wstring command;
  for (int i = first + 1; i < argc; ++i) {
    if (i > first + 1)
      command += L' ';
    command += QuoteArgument(argv[i]);
  }
  std::vector<wchar_t> writable(command.begin(), command.end());
  writable.push_back(L'\0');

  STARTUPINFOW si = {};
  si.cb = sizeof si;
  if (titled)
    si.lpTitle = &title[0];
  PROCESS_INFORMATION pi = {};
  const std::vector<HWND> consolesBefore = ConsoleWindowList();
  const DWORD flags = newConsole ? CREATE_NEW_CONSOLE : 0;
  if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                      &si, &pi)) {
    report.Line("ERROR\tCreateProcess\t" + std::to_string(GetLastError()));
    return 3;
  }
  CloseHandle(pi.hThread);

  DWORD start = GetTickCount();
  bool timed_out = false;
  bool consoleReported = false;
  int boxes = 0;
  while (WaitForSingleObject(pi.hProcess, kPollMs) == WAIT_TIMEOUT) {
    if (GetTickCount() - start > kTimeoutMs) {
      TerminateProcess(pi.hProcess, 0xDEAD);
      WaitForSingleObject(pi.hProcess, 5000);
      timed_out = true;
      break;
    }
    HWND box = FindMessageBox(anyProcess ? 0 : pi.dwProcessId);
    if (!box)
      continue;

    std::string caption = WindowText(box);
    std::string text = BoxText(box);
    std::string icon = IdentifyIcon(box);
    if (newConsole && !consoleReported) {
      // The console host may make its window, and show it, only after the
      // first box is up: a window counts as hidden once it has stayed so.
      std::string state = NewConsoleState(consolesBefore);
      for (DWORD asked = GetTickCount();
           state != "visible" && GetTickCount() - asked < kIconPaintMs;
           state = NewConsoleState(consolesBefore)) {
        Sleep(kPollMs);
      }
      report.Line("CONSOLE\t" + state);
      report.Line("TITLE\t" + ConsoleTitleOf(pi.dwProcessId));
      consoleReported = true;
    }
    report.Line("BOX\t" + EscapeField(caption) + "\t" + icon + "\t" + EscapeField(text));
    ++boxes;
    if (!captureFolder.empty())
      CapturePicture(report, box, captureFolder, boxes);

    // Wait for this box to go before looking for the next one, so that no
    // box is reported twice.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    DWORD posted = GetTickCount();
    while (IsWindow(box) && WaitForSingleObject(pi.hProcess, kPollMs) == WAIT_TIMEOUT) {
      if (GetTickCount() - posted > kCloseWaitMs) {
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        posted = GetTickCount();
      }
      if (GetTickCount() - start > kTimeoutMs)
        break;
    }
  }

  if (timed_out)
    report.Line("TIMEOUT");
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  report.Line("EXIT\t" + std::to_string(code));
  LocalFree(argv);
  return 0;
}
