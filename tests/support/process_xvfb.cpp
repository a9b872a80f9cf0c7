/*
 * Registers a googletest global environment that starts an Xvfb of the given size before any test
 * runs and makes it the default display. Depending on XvfbEnd, TearDown either deletes the server
 * or leaves it running until the process ends. process_xvfb() hands out the same server.
 */
#include "tests/support/process_xvfb.h"

#include <gtest/gtest.h>

namespace orv_test {
namespace {

xharness::Xvfb* g_server = nullptr;

class XvfbEnvironment : public ::testing::Environment {
public:
    XvfbEnvironment(int width, int height, XvfbEnd end) : width_(width), height_(height), end_(end) {}
    void SetUp() override {
        g_server = new xharness::Xvfb(width_, height_);
        g_server->make_default();  // before the platform opens its connection
    }
    void TearDown() override {
        if (end_ == XvfbEnd::with_the_process) return;
        delete g_server;
        g_server = nullptr;
    }

private:
    int width_, height_;
    XvfbEnd end_;
};

}  // namespace

// googletest takes ownership of the environment; the return value is always true.
bool use_process_xvfb(int width, int height, XvfbEnd end) {
    ::testing::AddGlobalTestEnvironment(new XvfbEnvironment(width, height, end));
    return true;
}

// g_server is null until the environment's SetUp has run, and again after a TearDown that deletes
// it.
xharness::Xvfb& process_xvfb() { return *g_server; }

}  // namespace orv_test
