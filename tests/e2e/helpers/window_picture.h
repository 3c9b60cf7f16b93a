// A window as it stands on the screen, frame and caption included, written
// as a 24-bit bottom-up BMP file. Used for the pictures of the message boxes
// in the documentation.
#pragma once

#include <windows.h>

#include <cstdio>
#include <vector>

namespace window_picture {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<BYTE> rows;  // bottom row first, each padded to 4 bytes

  bool operator==(const Picture& other) const {
    return width == other.width && height == other.height && rows == other.rows;
  }
};

inline int RowBytes(int width) {
  return (width * 3 + 3) & ~3;
}

inline Picture Grab(HWND hwnd) {
  Picture picture;
  RECT rc;
  if (!GetWindowRect(hwnd, &rc))
    return picture;
  const int width = rc.right - rc.left;
  const int height = rc.bottom - rc.top;
  if (width <= 0 || height <= 0)
    return picture;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(mem, bmp);
  BitBlt(mem, 0, 0, width, height, screen, rc.left, rc.top, SRCCOPY);
  SelectObject(mem, old);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  bi.bmiHeader.biCompression = BI_RGB;
  picture.rows.resize(static_cast<size_t>(RowBytes(width)) * height);
  if (GetDIBits(mem, bmp, 0, height, picture.rows.data(), &bi, DIB_RGB_COLORS) == height) {
    picture.width = width;
    picture.height = height;
  }
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return picture;
}

// The box paints its parts one after another: grab until two grabs agree,
// for up to settleMs.
inline Picture GrabSettled(HWND hwnd, DWORD settleMs) {
  Picture last = Grab(hwnd);
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < settleMs) {
    Sleep(100);
    Picture next = Grab(hwnd);
    if (next == last)
      break;
    last = next;
  }
  return last;
}

inline bool WriteBmp(const Picture& picture, const wchar_t* path) {
  if (picture.width == 0)
    return false;
  FILE* file = _wfopen(path, L"wb");
  if (!file)
    return false;
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = picture.width;
  info.biHeight = picture.height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  info.biSizeImage = static_cast<DWORD>(picture.rows.size());
  BITMAPFILEHEADER header = {};
  header.bfType = 0x4D42;  // "BM"
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + info.biSizeImage;
  bool ok = fwrite(&header, sizeof header, 1, file) == 1 &&
            fwrite(&info, sizeof info, 1, file) == 1 &&
            fwrite(picture.rows.data(), 1, picture.rows.size(), file) == picture.rows.size();
  return fclose(file) == 0 && ok;
}

}  // namespace window_picture
