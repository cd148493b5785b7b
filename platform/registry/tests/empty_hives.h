#pragma once

// The base of the tests that look at a whole hive (export it, count its rows,
// compare it before and after): each starts from empty hives. When a test
// executable runs whole, its tests share one state root, and what an earlier
// test left (a tree deeper than an import allows, values it wrote) would
// otherwise show up in the next one's hive.

#include <platform/registry.h>

#include <gtest/gtest.h>

namespace registrytest {

class EmptyHives : public testing::Test {
protected:
    void SetUp() override {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
            ASSERT_EQ(RegDeleteTreeA(root, nullptr), ERROR_SUCCESS);
    }
};

} // namespace registrytest
