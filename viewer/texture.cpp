// OpenGL start-up on the drawing area, the panorama texture and the quality notice.
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <vector>

#include "platform/win32.h"
#include "platform/zeroed_buffer.h"
#include "surface/GLinicializace.h"
#include "toolkit/app.h"
#include "toolkit/errors.h"
#include "toolkit/files.h"
#include "toolkit/picture.h"
#include "toolkit/text.h"
#include "viewer/Form1.h"
#include "viewer/settings.h"
#include "viewer/texture_file.h"

namespace {

const char* const temp_folder = "C:\\Sembrid";
const char* const temp_file = "C:\\Sembrid\\panorama.com";

// Little-endian fields of the headers as they stand in the file.
std::uint32_t u32_at(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t i32_at(const std::uint8_t* p) { return static_cast<std::int32_t>(u32_at(p)); }
std::int16_t i16_at(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

struct InfoHeader {  // 40 bytes at offset 14; only these fields are used
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int16_t bit_count = 0;
    std::int32_t colours_used = 0;
};

[[noreturn]] void raise(int number, const char* description) { throw toolkit::Error(number, description); }

// The screen shows a white sphere when the panorama's file could not be written or read back; one line on
// stderr says why (the error names the file and gives the system's reason).
void report_failure(const char* what, const toolkit::Error& failure) {
    std::fprintf(stderr, "orvelanto: the panorama's file %s could not be %s: %s\n", temp_file, what, failure.what());
    std::fflush(stderr);
}

}  // namespace

void Form1::opengl_ayarlar1() {
    try {
        if (sphere_scale == 0) sphere_scale = 0.6f;
        rotation_x = 0;
        rotation_y = 0;
        rotation_z = 0;
        GLinicializace::request_pixel_format(Picture1.hDC());
        // Neither result is looked at: without a context every OpenGL call below does nothing.
        const win32::HGLRC context = win32::wglCreateContext(Picture1.hDC());
        win32::wglMakeCurrent(Picture1.hDC(), context);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1.0);
        glShadeModel(GL_FLAT);
        glEnable(GL_DEPTH_TEST);
        glClearDepth(1.0);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        LoadGLTextures();
    } catch (const toolkit::Error&) {
        toolkit::FatalMsgBox("Hata Oluştu - " + contact_phone() + " Telefona bildire bildirebilirsiniz?", 0);
        toolkit::End();
    }
}

bool Form1::LoadGLTextures() {
    std::int32_t max_texture_size = 0;
    std::int16_t file_number = 0;
    std::uint8_t file_header[14] = {};
    std::uint8_t info_header_bytes[40] = {};
    InfoHeader info_header;
    std::vector<std::uint8_t> palette;
    std::int16_t bytes_per_pixel = 0;
    std::int32_t pixel_count = 0;
    // Read back whole: 12 MB for the large panorama, taken fresh from the system (see ZeroedBuffer).
    platform::ZeroedBuffer pixels;
    bool result = false;

    // Drive C: is shared by the user's starts on other displays: from the first removal to the last one,
    // the steps on it run under the drive's lock, so another start's removals never fall between this
    // one's save and its read-back (nor this one's last removal between another's).
    std::optional<toolkit::DriveLock> drive_lock;
    // What this start makes on the drive is taken away again if a signal or the lost display ends it.
    std::optional<toolkit::RemovedIfEnded> folder_made;
    std::optional<toolkit::RemovedIfEnded> file_made;
    // Why the panorama's file could not be written or read back: said once, after the read-back.
    std::optional<toolkit::Error> folder_failure;
    std::optional<toolkit::Error> write_failure;
    std::optional<toolkit::Error> read_failure;
    const auto noting = [](std::optional<toolkit::Error>& failure, auto&& step) {
        return [&failure, step] {
            try {
                step();
            } catch (const toolkit::Error& e) {
                if (!failure) failure = e;
                throw;
            }
        };
    };

    // Each statement is a step of its own: one that fails is abandoned and the next one runs.
    toolkit::skip_failed(
        [&] { win32::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture_size); },
        [&] { file_number = toolkit::CInt(toolkit::FreeFile()); }, [&] { drive_lock.emplace(); },
        [&] { toolkit::Kill(temp_file); }, [&] { toolkit::RmDir(temp_folder); },
        [&] {
            try {
                toolkit::MkDir(temp_folder);
            } catch (const toolkit::Error& e) {
                // A folder already there (a leftover holding other files) is no fault; anything else (a
                // read-only or full drive) is why the save that follows fails.
                if (e.number() != toolkit::ERR_PATH_ACCESS) folder_failure = e;
                throw;
            }
            folder_made.emplace(temp_folder, true);
        },
        [&] { file_made.emplace(temp_file, false); },
        // Only exactly 1024 takes the small panorama; every other answer, 0 included, the large one.
        [&] {
            if (max_texture_size == 1024) {
                toolkit::try_step(noting(write_failure,
                                         [&] { toolkit::SavePicture(Foto_Kucuk.picture(), temp_file); }));
                toolkit::try_step([&] { Foto_Dusuk_Mesaj.set_Visible(true); });
            } else {
                toolkit::try_step(noting(write_failure,
                                         [&] { toolkit::SavePicture(Foto_Buyuk.picture(), temp_file); }));
                toolkit::try_step([&] { Foto_Orta_Mesaj.set_Visible(true); });
            }
        },
        noting(read_failure, [&] { toolkit::OpenForBinaryRead(file_number, temp_file); }),
        // The file header is read for its place in the file; none of its fields is used: the pixels are
        // read where the headers end.
        noting(read_failure, [&] { toolkit::Get(file_number, 1, file_header, sizeof file_header); }),
        [&] {
            noting(read_failure, [&] { toolkit::Get(file_number, 15, info_header_bytes, sizeof info_header_bytes); })();
            const std::uint8_t* p = info_header_bytes;
            info_header.width = i32_at(p + 4);
            info_header.height = i32_at(p + 8);
            info_header.bit_count = i16_at(p + 14);
            info_header.colours_used = i32_at(p + 32);
        },
        // A palette only moves the read position past itself; nothing reads it afterwards.
        [&] {
            if (info_header.bit_count >= 24) return;
            const std::int64_t entries = static_cast<std::int64_t>(info_header.colours_used) + 1;
            if (entries < 1 || entries > 65537) raise(toolkit::ERR_SUBSCRIPT, "Subscript out of range");
            palette.assign(static_cast<std::size_t>(entries) * 4, 0);
            toolkit::Get(file_number, 55, palette.data(), palette.size());
        },
        [&] { bytes_per_pixel = toolkit::CInt(info_header.bit_count / 8.0); },
        [&] {
            // Exact in double for every 32-bit result; CLng raises the overflow of one that does not fit.
            pixel_count = toolkit::CLng(static_cast<double>(info_header.width) * info_header.height * bytes_per_pixel);
        },
        // The buffer is made only for headers that the upload can take, and then it holds every byte
        // the upload reads, row padding included.
        [&] {
            const std::int64_t upload = texture_file::upload_bytes(info_header.width, info_header.height,
                                                                   info_header.bit_count);
            if (upload == 0) raise(toolkit::ERR_INVALID_PICTURE, "Invalid picture");
            try {
                pixels =
                    platform::ZeroedBuffer(static_cast<std::size_t>(std::max<std::int64_t>(pixel_count + 1LL, upload)));
            } catch (const std::bad_alloc&) {
                raise(toolkit::ERR_OUT_OF_MEMORY, "Out of memory");
            }
        },
        [&] {
            if (pixels.empty()) raise(toolkit::ERR_SUBSCRIPT, "Subscript out of range");
            noting(read_failure, [&] { toolkit::Get(file_number, 0, pixels.data(), pixels.size()); })();
        },
        [&] { toolkit::Close(file_number); }, [&] { texture_names.assign(2, 0); },
        [&] { glGenTextures(1, reinterpret_cast<GLuint*>(&texture_names.at(0))); },
        [&] { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_names.at(0))); },
        [&] {
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        },
        // A file cut short uploads what it held; the rest of the buffer stays 0 (black). A buffer that was
        // made holds every byte the upload reads; none was made for headers the upload cannot take.
        [&] {
            if (pixels.empty()) raise(toolkit::ERR_INVALID_PICTURE, "Invalid picture");
            glTexImage2D(GL_TEXTURE_2D, 0, 3, info_header.width, info_header.height, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE,
                         pixels.data());
        },
        [&] { result = true; }, [&] { toolkit::Kill(temp_file); }, [&] { toolkit::RmDir(temp_folder); },
        [&] {
            file_made.reset();
            folder_made.reset();
            drive_lock.reset();
        },
        [&] {
            if (write_failure) report_failure("written", folder_failure ? *folder_failure : *write_failure);
            else if (read_failure) report_failure("read back", *read_failure);
        },
        // The buffer goes as a step of its own, last, after the file and the folder.
        [&] { pixels.reset(); });
    return result;
}

void Form1::Timer2_Timer() {
    Foto_Orta_Mesaj.set_Visible(false);
    Foto_Dusuk_Mesaj.set_Visible(false);
    Timer2.set_Enabled(false);
    Timer1.set_Enabled(true);
    Picture1.SetFocus();
}
