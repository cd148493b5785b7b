// Named objects shared by the processes of one user. The second processes are
// real ones (kernel_test_helper) sharing this test's runtime directory.

#include "kernel/tests/start_thread.h"

#include "core/state_root.h"
#include "kernel/shared_record.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using kerneltest::kLongWait;
using namespace std::chrono_literals;

// kernel_test_helper, run as a real second process.
class HelperProcess : public vxtest::ChildProcess {
public:
    // The base class is given the whole command line. Callers pass only the mode and the object
    // name, and Command adds the program.
    explicit HelperProcess(std::vector<std::string> arguments)
        : ChildProcess(Command(std::move(arguments))) {}

private:
    // Static because it runs before the base class is constructed. It turns {"event-set",
    // "vx-cross-event"} into the helper's path followed by those two words.
    static std::vector<std::string> Command(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), vxtest::BinDir() + "/kernel_test_helper");
        return arguments;
    }
};

// The helper writes its result codes as decimal text, so an expected code takes the same form
// before it is compared with a line.
std::string Number(DWORD value) {
    return std::to_string(value);
}

TEST(Named, SecondCreatorInThisProcessGetsTheSameObject) {
    // A stale nonzero error, so that the zero expected below proves that creating a new object
    // clears it.
    SetLastError(1234);
    HANDLE first = CreateEventA(nullptr, TRUE, FALSE, "vx-same-event");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    // The second creator's own arguments (auto-reset, set) do not apply.
    HANDLE second = CreateEventA(nullptr, FALSE, TRUE, "vx-same-event");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Had the second creator's initial state been applied, this wait would succeed. The timeout
    // shows the event still unset.
    EXPECT_EQ(WaitForSingleObject(first, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(second);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0) << "still manual-reset";

    HANDLE opened = OpenEventA(EVENT_ALL_ACCESS, FALSE, "vx-same-event");
    ASSERT_NE(opened, nullptr);
    ResetEvent(opened);
    // The reset went through the third handle and is seen through the second, so an opened handle
    // shares the state just as a created one does.
    EXPECT_EQ(WaitForSingleObject(second, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    for (HANDLE handle : {first, second, opened})
        CloseHandle(handle);
}

// Handles keep the name alive, whichever creator they came from. The count of 3 must survive the
// closing of the first handle and vanish with the last one.
TEST(Named, NameLivesWhileAHandleIsOpen) {
    HANDLE first = CreateSemaphoreA(nullptr, 0, 5, "vx-lifetime");
    HANDLE second = CreateSemaphoreA(nullptr, 0, 5, "vx-lifetime");
    ReleaseSemaphore(first, 3, nullptr);
    CloseHandle(first);
    // The second handle is still open, so this joins the living semaphore, and its own initial
    // count of 0 does not replace the 3.
    HANDLE third = CreateSemaphoreA(nullptr, 0, 5, "vx-lifetime");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // No semaphore count is negative, so -1 would show a release that left the previous count
    // unwritten.
    LONG previous = -1;
    ReleaseSemaphore(third, 1, &previous);
    EXPECT_EQ(previous, 3);
    CloseHandle(second);
    CloseHandle(third);

    // Every handle closed: the object is gone and the name starts afresh.
    SetLastError(0);
    EXPECT_EQ(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "vx-lifetime"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The old semaphore ended with a count of 4 (3 + 1). The wait below times out only if the new
    // one really starts at 0.
    HANDLE fresh = CreateSemaphoreA(nullptr, 0, 5, "vx-lifetime");
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(WaitForSingleObject(fresh, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(fresh);
}

TEST(Named, OneNameIsOneKindOfObject) {
    // This handle stays open through all the checks. Without it the name would be free and the
    // mutex creation below would succeed.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "vx-kind");
    SetLastError(0);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "vx-kind"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "vx-kind"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A missing name is an error of the argument, not of the object. The expected code differs
    // from the one left by the call before, so this call must have set it.
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseHandle(event);
}

TEST(Named, AnyTextIsAName) {
    const std::string longName(300, 'n');
    // Objects lie as files in the runtime directory, and none of these texts would do unchanged as
    // a file name there: one holds a slash, one means the parent directory, and one is longer than
    // the 255 bytes that common file systems allow.
    for (const std::string& name : {std::string("Local\\vx/slash"), std::string(".."), longName}) {
        HANDLE first = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
        ASSERT_NE(first, nullptr) << name;
        EXPECT_EQ(GetLastError(), 0u);
        HANDLE second = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        CloseHandle(first);
        CloseHandle(second);
    }
}

// A file that cannot be opened reads as an empty string, so a lost target fails the comparison
// with "kept" below.
std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The link sits where the object's file would be. Following it would write a record over the file
// at its other end, so creation must fail and leave that content alone.
TEST(Named, AnObjectFileThatIsALinkIsRefused) {
    const auto target = std::filesystem::path(vxtest::StateRoot()) / "target";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the link is tried.
    std::ofstream(target) << "kept";
    const auto objects = platform::RuntimeDir().value() / "objects";
    // The directory may not exist yet when this test runs alone. One that is already there is no
    // error.
    std::filesystem::create_directories(objects);
    std::filesystem::create_symlink(target, objects / "vx-linked");
    SetLastError(0);
    EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "vx-linked"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadAll(target), "kept");
}

// Another process of the user wrote a record that no object can have: uses
// of the object fail as for a lost handle, and nothing takes it for real.
TEST(Named, ADamagedRecordIsNeverUsed) {
    // The handle is open before the damage is done, so the checks below concern an object in use,
    // not one being opened.
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 5, "vx-damaged");
    ASSERT_NE(semaphore, nullptr);
    // Apart from the count of 7 over a maximum of 5 the record is well formed, so a refusal can
    // only come from comparing those two.
    platform::SharedRecord damaged;
    damaged.kind = platform::ObjectKind::Semaphore;
    damaged.count = 7;
    damaged.maximum = 5;
    {
        // Opening for both input and output keeps the existing file; output alone would truncate
        // it. The enclosing block closes the stream, so the record is written out before the wait
        // below.
        std::fstream file(platform::RuntimeDir().value() / "objects" / "vx-damaged",
                          std::ios::in | std::ios::out | std::ios::binary);
        file.write(reinterpret_cast<const char*>(&damaged), sizeof damaged);
    }
    // Taken at face value, a count of 7 would satisfy this wait at once.
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetLastError(0);
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(semaphore);
}

TEST(Named, EventCreatedBySecondProcessIsTheSameEvent) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, "vx-cross-event");
    ASSERT_NE(event, nullptr);
    // Never set, and placed first in the array below, so the result WAIT_OBJECT_0 + 1 can only
    // mean the named event.
    HANDLE unnamed = CreateEventA(nullptr, FALSE, FALSE, nullptr);

    // The helper's first line is the last error after its own creation of the event. The signal it
    // sets must outlast it, since the wait here comes after its end.
    HelperProcess child({"event-set", "vx-cross-event"});
    EXPECT_EQ(child.ReadLine(), Number(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(child.Finish(), 0);
    // A wait may mix named and unnamed objects.
    HANDLE both[2] = {unnamed, event};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, kLongWait), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "auto-reset: taken once";
    CloseHandle(unnamed);
    CloseHandle(event);
}

// The count starts at 1 of 2. The first child's release reports 1 and makes it 2, the second
// child's would make it 3 and is refused, so exactly two waits succeed here.
TEST(Named, SemaphoreIsSharedAcrossProcesses) {
    HANDLE semaphore = CreateSemaphoreA(nullptr, 1, 2, "vx-cross-semaphore");
    HelperProcess child({"semaphore-release", "vx-cross-semaphore"});
    EXPECT_EQ(child.ReadLine(), "1");
    EXPECT_EQ(child.Finish(), 0);
    HelperProcess refused({"semaphore-release", "vx-cross-semaphore"});
    EXPECT_EQ(refused.Finish(), 1) << "past the maximum";
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(semaphore);
}

TEST(Named, MutexOfADeadProcessIsAbandoned) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "vx-dead-owner");
    HelperProcess child({"mutex-take", "vx-dead-owner"});
    EXPECT_EQ(child.ReadLine(), Number(ERROR_ALREADY_EXISTS));
    // This line says that the child owns the mutex. Without reading it first, the wait below could
    // find the mutex still free and take it.
    EXPECT_EQ(child.ReadLine(), Number(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "owned by the child";
    child.Kill();
    // A long bound instead of 0, because the end of the killed process may take a moment to show.
    EXPECT_EQ(WaitForSingleObject(mutex, kLongWait), WAIT_ABANDONED_0);
    // An abandoned result still grants ownership, so this thread has to release the mutex like any
    // other owner.
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandonment is reported once";
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST(Named, MutexOwnedHereBlocksAnotherProcessUntilReleased) {
    // Created as owned, so the child finds the mutex taken however early it gets to its wait.
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "vx-owned-here");
    HelperProcess child({"mutex-take", "vx-owned-here"});
    EXPECT_EQ(child.ReadLine(), Number(ERROR_ALREADY_EXISTS));
    // An empty string means that no line came within the time. The child has already reported its
    // creation, so what it has left to do is the wait.
    EXPECT_EQ(child.ReadLine(200ms), "") << "the child must wait";
    ASSERT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(child.ReadLine(), Number(WAIT_OBJECT_0));
    CloseHandle(mutex);
}

// The baton: the creator holds the turn; each SetEvent passes it to one waiter
// (or leaves it set); a holder that dies gives it back.
TEST(Named, TurnPassesToOneWaiterAndReturnsFromADeadHolder) {
    HANDLE turn = CreateEventA(nullptr, FALSE, FALSE, "vx-turn");
    EXPECT_EQ(GetLastError(), 0u) << "this process holds the first turn";

    HelperProcess first({"event-take", "vx-turn"});
    HelperProcess second({"event-take", "vx-turn"});
    EXPECT_EQ(first.ReadLine(), Number(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(second.ReadLine(), Number(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(first.ReadLine(200ms), "");
    // The second child was waiting during the first one's 200 ms too, so a moment is enough here.
    EXPECT_EQ(second.ReadLine(1ms), "");

    // Pass the turn: exactly one child takes it.
    ASSERT_TRUE(SetEvent(turn));
    HelperProcess* holder = nullptr;
    HelperProcess* waiter = nullptr;
    // Either child may win, so both are polled without blocking until one reports its wait as
    // satisfied. If neither does in time, holder stays null and the assertion below stops the test
    // before either pointer is used.
    vxtest::Eventually([&] {
        if (first.ReadLine(0ms) == Number(WAIT_OBJECT_0)) {
            holder = &first;
            waiter = &second;
        } else if (second.ReadLine(0ms) == Number(WAIT_OBJECT_0)) {
            holder = &second;
            waiter = &first;
        }
        return holder != nullptr;
    });
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(waiter->ReadLine(200ms), "") << "one SetEvent, one turn";

    // The holder dies without passing the turn on: the other child gets it.
    holder->Kill();
    // Nobody called SetEvent again, so this turn can only come from the holder's death.
    EXPECT_EQ(waiter->ReadLine(), Number(WAIT_OBJECT_0));
    waiter->Kill();
    // And then this process.
    EXPECT_EQ(WaitForSingleObject(turn, kLongWait), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(turn, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "held here now";
    CloseHandle(turn);
}

} // namespace
