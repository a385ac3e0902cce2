// Turns an asset source into a C++ definition the show links in.
//
//   embed png  SOURCE OUTPUT NAME WIDTH HEIGHT   8-bit indexed PNG -> its palette indices
//   embed rgba SOURCE OUTPUT NAME WIDTH HEIGHT   any PNG -> red, green, blue, alpha bytes per pixel
//   embed font SOURCE OUTPUT NAME                128x256 indexed PNG of 16x16 cells of 8x16 -> 4,096 bytes
//   embed pal  SOURCE OUTPUT NAME                "index: r g b" lines (6-bit) -> 768 bytes
//   embed bin  SOURCE OUTPUT NAME                any file, byte for byte (plus NAMESize)
//
// Every failure names the file and what is wrong with it, and leaves no output behind.
#include <png.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Carries a complete message, file name included where there is one. main catches this type,
// prints the text after "embed: " and returns 1, so the functions below throw instead of printing.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Pixels lie row by row from the top without padding. For PngRead::Indices a pixel is one byte,
// for PngRead::Rgba four, so whoever reads the vector must know which way it was filled.
struct IndexedImage {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> pixels;
};

enum class PngRead { Indices, Rgba };

// Indices: the stored palette indices as they are (no colour conversion), depths below 8 unpacked.
// Rgba: any PNG as 8-bit red, green, blue and alpha, opaque where it has no alpha of its own.
IndexedImage ReadPng(const std::string& path, PngRead how) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw Failure(path + ": cannot open: " + std::strerror(errno));
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  IndexedImage out;
  std::vector<png_bytep> rows;
  // libpng reports an error by jumping back here from whichever call below failed, which skips the
  // clean-up at the end. This branch therefore releases the structs and the file itself before it
  // throws.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    throw Failure(path + ": damaged PNG");
  }
  png_init_io(png, file);
  // The colour type and depth are known only once the header is read, and the conversions chosen
  // below must be set before png_read_update_info.
  png_read_info(png, info);
  std::size_t bytes_per_pixel = 1;
  if (how == PngRead::Indices) {
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
      png_destroy_read_struct(&png, &info, nullptr);
      std::fclose(file);
      throw Failure(path + ": not an indexed (palette) PNG");
    }
    // Packed pixels are spread to one per byte without scaling: index 15 of a 4-bit image stays 15
    // and does not become 255.
    if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  } else {
    // Together these bring every PNG to four 8-bit channels. Expanding turns a palette into
    // colours and a transparency chunk into alpha, 16-bit channels lose their low byte, and the
    // filler adds 0xFF only where there is still no alpha.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    bytes_per_pixel = 4;
  }
  png_read_update_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  const std::size_t row_bytes = out.width * bytes_per_pixel;
  // The row pointers set below point into this vector, so it must have its final size first;
  // growing it later would leave them dangling. An Rgba image 320 wide has rows of 1280 bytes, and
  // row 2 starts at byte 2560.
  out.pixels.resize(row_bytes * out.height);
  rows.resize(out.height);
  for (unsigned y = 0; y < out.height; ++y) rows[y] = out.pixels.data() + y * row_bytes;
  png_read_image(png, rows.data());
  // Reads on past the pixels to the end of the file, so an error libpng raises there still rejects
  // the image.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return out;
}

// Takes only a complete decimal number from 1 to 4096. "12x" fails because the conversion stops at
// the x, and an empty text because nothing was converted.
unsigned ParseDimension(const char* text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || value == 0 || value > 4096) throw Failure(std::string("bad dimension: ") + text);
  return static_cast<unsigned>(value);
}

// The expected size comes from the command line and is parsed only after the image was read, so an
// unreadable PNG is reported before a bad dimension.
void CheckSize(const IndexedImage& image, const std::string& path, const char* width_text, const char* height_text) {
  const unsigned width = ParseDimension(width_text), height = ParseDimension(height_text);
  if (image.width != width || image.height != height) {
    throw Failure(path + ": is " + std::to_string(image.width) + "x" + std::to_string(image.height) + ", expected " +
                  std::to_string(width) + "x" + std::to_string(height));
  }
}

// An empty file gives an empty vector and no error here; main decides whether that is acceptable.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Failure(path + ": cannot open: " + std::strerror(errno));
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> ReadPalette(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw Failure(path + ": cannot open: " + std::strerror(errno));
  // Entries the source leaves out stay 0 0 0; the file need not list all 256.
  std::vector<std::uint8_t> palette(768, 0);
  std::vector<bool> seen(256, false);
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    // Comments are cut before the blank test, so a line holding only a comment is skipped like an
    // empty one.
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream fields(line);
    int index = -1;
    char colon = 0;
    int r = -1, g = -1, b = -1;
    if (!(fields >> index >> colon >> r >> g >> b) || colon != ':') {
      throw Failure(path + ":" + std::to_string(line_number) + ": expected 'index: red green blue'");
    }
    if (index < 0 || index > 255) throw Failure(path + ":" + std::to_string(line_number) + ": index outside 0..255");
    // A separate list of seen entries is needed because 0 0 0 is a valid colour and looks the same
    // as an entry not given.
    if (seen[static_cast<std::size_t>(index)]) throw Failure(path + ":" + std::to_string(line_number) + ": entry given twice");
    for (int v : {r, g, b}) {
      if (v < 0 || v > 63) throw Failure(path + ":" + std::to_string(line_number) + ": component outside 0..63");
    }
    seen[static_cast<std::size_t>(index)] = true;
    // Components are stored as given, still 0..63. The line "16: 63 0 21" fills bytes 48, 49 and
    // 50.
    palette[3 * index] = static_cast<std::uint8_t>(r);
    palette[3 * index + 1] = static_cast<std::uint8_t>(g);
    palette[3 * index + 2] = static_cast<std::uint8_t>(b);
  }
  return palette;
}

// Expects an image read as Indices, one byte per pixel. Index 0 is background and every other
// index counts as ink.
std::vector<std::uint8_t> FontBitmap(const IndexedImage& image, const std::string& path) {
  if (image.width != 128 || image.height != 256) throw Failure(path + ": a font sheet must be 128x256");
  std::vector<std::uint8_t> bits(4096, 0);
  for (unsigned code = 0; code < 256; ++code) {
    for (unsigned row = 0; row < 16; ++row) {
      std::uint8_t byte = 0;
      for (unsigned col = 0; col < 8; ++col) {
        // Character 65 is in column 1 of cell row 4, so its pixels span x 8..15 and y 64..79, and
        // its rows become bytes 1040 to 1055.
        const unsigned x = (code % 16) * 8 + col;
        const unsigned y = (code / 16) * 16 + row;
        // The leftmost pixel is the highest bit: ink in columns 0 and 7 gives 0x81.
        if (image.pixels[y * 128 + x] != 0) byte = static_cast<std::uint8_t>(byte | (0x80u >> col));
      }
      bits[code * 16 + row] = byte;
    }
  }
  return bits;
}

void WriteDefinition(const std::string& path, const std::string& name, const std::vector<std::uint8_t>& bytes,
                     bool with_size) {
  // The text goes to a neighbouring file first and is renamed at the end, so OUTPUT is not
  // replaced by a half-written definition.
  const std::string temporary = path + ".partial";
  {
    // The enclosing block destroys the stream before the rename, which writes out buffered text
    // and closes the file.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw Failure(path + ": cannot write: " + std::strerror(errno));
    out << "// Generated by tools/embed; edit the asset source instead.\n"
           "#include <cstddef>\n#include <cstdint>\n\nnamespace retrace::assets {\n\n";
    // A const at namespace scope is private to its source file by default. Declaring it extern
    // first gives the definition external linkage, so other files can link to it; the size below
    // needs the same.
    out << "extern const std::uint8_t " << name << "[" << bytes.size() << "];\n";
    out << "alignas(16) const std::uint8_t " << name << "[" << bytes.size() << "] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i % 24 == 0) out << "\n ";
      // Without the cast the stream would print the byte as a character, not as a number.
      out << ' ' << static_cast<unsigned>(bytes[i]) << ',';
    }
    out << "\n};\n";
    if (with_size) {
      out << "extern const std::size_t " << name << "Size;\n";
      out << "const std::size_t " << name << "Size = " << bytes.size() << ";\n";
    }
    out << "\n}  // namespace retrace::assets\n";
    if (!out) throw Failure(path + ": write failed");
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw Failure(path + ": cannot move into place: " + std::strerror(errno));
  }
}


}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc < 5) throw Failure("usage: embed png|rgba|font|pal|bin SOURCE OUTPUT NAME [WIDTH HEIGHT]");
    const std::string kind = argv[1], source = argv[2], output = argv[3], name = argv[4];
    if (kind == "png" || kind == "rgba") {
      if (argc != 7) throw Failure("usage: embed " + kind + " SOURCE OUTPUT NAME WIDTH HEIGHT");
      const IndexedImage image = ReadPng(source, kind == "png" ? PngRead::Indices : PngRead::Rgba);
      // Checked before anything is written, so an image of the wrong size leaves the output as it
      // was.
      CheckSize(image, source, argv[5], argv[6]);
      WriteDefinition(output, name, image.pixels, false);
    } else if (kind == "font") {
      WriteDefinition(output, name, FontBitmap(ReadPng(source, PngRead::Indices), source), false);
    } else if (kind == "pal") {
      WriteDefinition(output, name, ReadPalette(source), false);
    } else if (kind == "bin") {
      const std::vector<std::uint8_t> bytes = ReadFile(source);
      // C++ has no arrays of length zero, so an empty source could not be written as a definition.
      if (bytes.empty()) throw Failure(source + ": empty");
      WriteDefinition(output, name, bytes, true);
    } else {
      throw Failure("unknown kind '" + kind + "'");
    }
  } catch (const Failure& failure) {
    std::fprintf(stderr, "embed: %s\n", failure.what());
    return 1;
  }
  return 0;
}
