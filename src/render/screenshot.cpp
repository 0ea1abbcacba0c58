/*
 * Writes 16-bit RGB565 frames as uncompressed BMP files and builds timestamped file paths for
 * them. The 66-byte header is the 14-byte file header, the 40-byte info header and three 32-bit
 * channel masks, then each source row follows, padded to four bytes. With a positive height BMP
 * stores rows bottom first, so the first source row becomes the picture's bottom row. A failed
 * write removes the file and returns 0.
 */
#include "render/screenshot.h"

#include <cstdio>
#include <cstring>

#include "base/mem.h"

// Little-endian, the byte order BMP fields use.
static void put16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}

static void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

enum : uint32_t { BMP_HEADER_SIZE = 66 };

int render_bmp_write(const char* path, int width, int height, const uint16_t* pixels) {
  if (!path || !pixels || width < 1 || height < 1) return 0;
  // Rounds 2 bytes per pixel up to four: width 3 gives 6 bytes, padded to 8.
  const uint64_t row_bytes = ((uint64_t)width * 2 + 3) & ~(uint64_t)3;
  const uint64_t image_bytes = row_bytes * (uint64_t)height;
  // The file size must fit the header's 32-bit field.
  if (BMP_HEADER_SIZE + image_bytes > 0xFFFFFFFFu) return 0;

  uint8_t header[BMP_HEADER_SIZE] = {};
  header[0] = 'B';
  header[1] = 'M';
  put32(header + 2, (uint32_t)(BMP_HEADER_SIZE + image_bytes));
  put32(header + 10, BMP_HEADER_SIZE);
  put32(header + 14, 40);
  put32(header + 18, (uint32_t)width);
  put32(header + 22, (uint32_t)height);
  put16(header + 26, 1);
  put16(header + 28, 16);
  // Compression 3 selects the channel masks below instead of the default 5-5-5 layout.
  put32(header + 30, 3);
  put32(header + 34, (uint32_t)image_bytes);
  put32(header + 54, 0xF800);
  put32(header + 58, 0x07E0);
  put32(header + 62, 0x001F);

  FILE* file = fopen(path, "wb");
  if (!file) return 0;
  bool ok = fwrite(header, 1, sizeof header, file) == sizeof header;
  // Zero-filled, so each row's padding bytes are written as zero.
  uint8_t* row = (uint8_t*)mem_calloc(1, (size_t)row_bytes);
  for (int y = 0; y < height && ok; y++) {
    const uint16_t* source = pixels + (size_t)y * (size_t)width;
    for (int x = 0; x < width; x++) put16(row + 2 * x, source[x]);
    ok = fwrite(row, 1, (size_t)row_bytes, file) == row_bytes;
  }
  mem_free(row);
  // Flush and close errors count as failure too, so data that never reached the disk is reported.
  ok = fflush(file) == 0 && ok;
  ok = fclose(file) == 0 && ok;
  if (!ok) remove(path);
  return ok ? 1 : 0;
}

int render_screenshot_path(char* out, size_t capacity, const char* folder, time_t when) {
  if (!out || capacity == 0 || !folder) return 0;
  struct tm local;
#ifdef _WIN32
  if (localtime_s(&local, &when) != 0) return 0;
#else
  if (!localtime_r(&when, &local)) return 0;
#endif
  char name[64];
  // Names the file by local time to the second, as yyyymmddHHMMSS.bmp.
  if (strftime(name, sizeof name, "%Y%m%d%H%M%S.bmp", &local) == 0) return 0;
  size_t folder_length = strlen(folder);
  // Adds a separator only when the folder is nonempty and does not already end in one; an empty
  // folder yields the bare name.
  bool slash = folder_length > 0 && folder[folder_length - 1] != '/' && folder[folder_length - 1] != '\\';
  int n = snprintf(out, capacity, "%s%s%s", folder, slash ? "/" : "", name);
  // A truncated or failed format leaves out empty and returns 0 instead of returning a partial
  // path.
  if (n < 0 || (size_t)n >= capacity) {
    out[0] = 0;
    return 0;
  }
  return 1;
}
