#include <gtest/gtest.h>

#include <pthread.h>

#include <string>

#include "base/named_thread.hpp"

namespace zembrook {
namespace {

TEST(NamedThread, KeepsFullNameAndGivesKernelTheFirstFifteenBytes) {
    std::string full, kernel;
    auto thread = spawn_named_thread("zembrook-sign-in-relay-connection", [&] {
        full = current_thread_name();
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        kernel = buffer;
    });
    ASSERT_TRUE(thread.has_value()) << thread.error();
    thread->join();
    EXPECT_EQ(full, "zembrook-sign-in-relay-connection");
    EXPECT_EQ(kernel, "zembrook-sign-i");
}

TEST(NamedThread, RunsOnTheRequestedStackSize) {
    std::size_t stack = 0;
    auto thread = spawn_named_thread("big-stack", [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    }, 8u << 20);
    ASSERT_TRUE(thread.has_value());
    thread->join();
    EXPECT_GE(stack, 8u << 20);
}

}  // namespace
}  // namespace zembrook
