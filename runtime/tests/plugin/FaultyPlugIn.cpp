// A plug-in module for the loader tests whose classes report a failure yet
// hand back an object (and one class that works), and which counts its live
// objects so that a test can see whether the loader released them.
#include <platform/com.h>

#include <atomic>

namespace {

// {7C41D2A0-3B5E-4F6A-8D19-2E4B6C8A0F10}: answers E_NOINTERFACE with an object.
constexpr CLSID kFailureWithObject = {
    0x7C41D2A0, 0x3B5E, 0x4F6A, {0x8D, 0x19, 0x2E, 0x4B, 0x6C, 0x8A, 0x0F, 0x10}};
// {7C41D2A0-3B5E-4F6A-8D19-2E4B6C8A0F11}: answers S_FALSE with an object.
constexpr CLSID kFalseWithObject = {
    0x7C41D2A0, 0x3B5E, 0x4F6A, {0x8D, 0x19, 0x2E, 0x4B, 0x6C, 0x8A, 0x0F, 0x11}};

// {7C41D2A0-3B5E-4F6A-8D19-2E4B6C8A0F12}: answers S_OK with an object.
constexpr CLSID kWorking = {0x7C41D2A0, 0x3B5E, 0x4F6A, {0x8D, 0x19, 0x2E, 0x4B, 0x6C, 0x8A, 0x0F, 0x12}};

std::atomic<LONG> g_liveObjects{0};

struct Object final : IUnknown {
    Object() { ++g_liveObjects; }
    ~Object() { --g_liveObjects; }
    STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs;
        if (left == 0)
            delete this;
        return left;
    }
    std::atomic<ULONG> refs = 1;
};

} // namespace

// The objects of this module that are still alive.
extern "C" VXAPI LONG VxTestLiveObjects() {
    return g_liveObjects;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID, LPVOID* ppv) {
    *ppv = nullptr;
    if (rclsid == kFailureWithObject) {
        *ppv = new Object;
        return E_NOINTERFACE;
    }
    if (rclsid == kFalseWithObject) {
        *ppv = new Object;
        return S_FALSE;
    }
    if (rclsid == kWorking) {
        *ppv = new Object;
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}
