// show_file_info: what Windows shows of an executable's identity. Prints the version strings that
// GetFileVersionInfoA/VerQueryValueA give, then opens a window with the file's icon at the sizes
// its group offers and closes it after a few seconds (the demo takes a screenshot meanwhile).
//
//   show_file_info EXECUTABLE [MILLISECONDS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr const char* WINDOW_CLASS = "ShowFileInfo";
constexpr const char* VERSION_KEYS[] = {"FileDescription", "CompanyName", "FileVersion", "ProductVersion",
                                        "LegalCopyright", "OriginalFilename"};
constexpr int ICON_SIZES[] = {256, 128, 48, 32, 24, 16};

struct ShownFile {
  std::vector<HICON> icons;
  std::vector<std::string> lines;
};

std::vector<std::string> VersionLines(const char* path) {
  std::vector<std::string> lines;
  DWORD handle = 0;
  // The size call gives 0 when the file has no version resource, so the block is empty and no
  // lines are returned.
  std::vector<char> block(GetFileVersionInfoSizeA(path, &handle));
  if (block.empty() || !GetFileVersionInfoA(path, 0, static_cast<DWORD>(block.size()), block.data())) return lines;
  for (const char* key : VERSION_KEYS) {
    void* value = nullptr;
    UINT length = 0;
    // Only the one string table named in this query is read; keys missing from it, or with empty
    // values, are skipped.
    const std::string query = std::string("\\StringFileInfo\\040904b0\\") + key;
    if (VerQueryValueA(block.data(), query.c_str(), &value, &length) && length > 0)
      lines.push_back(std::string(key) + ": " + static_cast<const char*>(value));
  }
  return lines;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // GWLP_USERDATA stays null until main sets it after CreateWindowA, so paints before then go to
  // DefWindowProcA.
  const auto* shown = reinterpret_cast<const ShownFile*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message == WM_PAINT && shown) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    int x = 16;
    for (std::size_t i = 0; i < shown->icons.size(); ++i) {
      // Each icon is dropped by 256 minus its size so that all share a bottom edge: a 48-pixel
      // icon starts at y = 16 + 208 = 224. The icons run left to right with 16 pixels between
      // them.
      DrawIconEx(dc, x, 16 + (256 - ICON_SIZES[i]), shown->icons[i], ICON_SIZES[i], ICON_SIZES[i], 0, nullptr, DI_NORMAL);
      x += ICON_SIZES[i] + 16;
    }
    // The text starts below the tallest icon's bottom at 16 + 256 = 272, with 20 pixels per line.
    int y = 300;
    for (const std::string& line : shown->lines) {
      TextOutA(dc, 16, y, line.c_str(), static_cast<int>(line.size()));
      y += 20;
    }
    EndPaint(window, &paint);
    return 0;
  }
  // The one timer set in main ends the window, and WM_DESTROY then posts the quit that ends the
  // GetMessageA loop.
  if (message == WM_TIMER) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: show_file_info EXECUTABLE [MILLISECONDS]\n", stderr);
    return 2;
  }
  ShownFile shown;
  shown.lines = VersionLines(argv[1]);
  for (const std::string& line : shown.lines) std::printf("  %s\n", line.c_str());
  std::fflush(stdout);

  // The file is loaded as a data file, so its code never runs and only its resources are read.
  HMODULE file = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!file) return 1;
  for (int size : ICON_SIZES)
    shown.icons.push_back(static_cast<HICON>(LoadImageA(file, MAKEINTRESOURCEA(101), IMAGE_ICON, size, size, 0)));

  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = WINDOW_CLASS;
  RegisterClassA(&windowClass);
  HWND window = CreateWindowA(WINDOW_CLASS, "launcher.exe: icon and version", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              0, 0, 760, 460, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!window) return 1;
  // The pointer is set after creation; shown is main's local and outlives the message loop.
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&shown));
  // Forces a repaint now that the window procedure can find the data.
  InvalidateRect(window, nullptr, TRUE);
  // Without MILLISECONDS the window stays 3000 milliseconds.
  SetTimer(window, 1, argc > 2 ? static_cast<UINT>(std::atoi(argv[2])) : 3000, nullptr);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  for (HICON icon : shown.icons)
    if (icon) DestroyIcon(icon);
  FreeLibrary(file);
  return 0;
}
