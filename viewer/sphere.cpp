// The textured sphere that the panorama is seen on, and the Paint handler that records it as list 1.
#include <GL/gl.h>

#include <cmath>

#include "platform/win32.h"
#include "toolkit/errors.h"
#include "viewer/Form1.h"

void Form1::emit_sphere() {
    // Deliberately the 15-digit value, not M_PI: the sample vertices are pinned to it.
    const double pi = 3.14159265358979;
    const int n = 64;
    const double two_pi = 2 * pi;
    const double half_pi = pi / 2;
    const int r = 80;
    const int scale = 100;

    // A point of the sphere at a latitude and a longitude, radius scale * r, poles on the y axis.
    const auto vertex = [&](double lat, double lon) {
        const double x = scale * (r * (std::cos(lat) * std::cos(lon)));
        const double y = scale * (r * std::sin(lat));
        const double z = scale * (r * (std::cos(lat) * std::sin(lon)));
        glVertex3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    };

    // Bands from the south pole up: 0 .. 31.
    for (int i = 0; i <= n / 2 - two_pi / n; ++i) {
        const double lat0 = (i * two_pi) / n - half_pi;
        const double lat1 = ((i + 1) * two_pi) / n - half_pi;
        glBegin(GL_QUAD_STRIP);
        glColor3f(1.0f, 1.0f, 1.0f);
        for (int j = 0; j <= n; ++j) {
            const double lon = (j * two_pi) / n;
            const double s = static_cast<double>(j) / n;
            glTexCoord2f(static_cast<float>(s), static_cast<float>(static_cast<double>(2 * (i + 1)) / n));
            vertex(lat1, lon);
            glTexCoord2f(static_cast<float>(s), static_cast<float>(static_cast<double>(2 * i) / n));
            vertex(lat0, lon);
        }
        glEnd();
    }
}

void Form1::Objekt() { emit_sphere(); }

void Form1::Picture1_Paint() {
    toolkit::skip_failed([] { glNewList(1, GL_COMPILE_AND_EXECUTE); },
                         [] { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }, [this] { Objekt(); },
                         [] { glEndList(); }, [this] { win32::SwapBuffers(Picture1.hDC()); });
}
