/*
 * Checks the counted-object base that CWidget gets from IDisposableImpl. The count starts at zero,
 * goes up with AddRef and AddReference, and goes down with Release and Dispose. Reaching zero
 * deletes the object unless auto-delete is turned off. Each live object is listed in the
 * process-wide CDisposableSet from its construction until its destructor runs. The tests also
 * cover QueryInterface's argument and type checks, CRef taking its own reference, counts and set
 * changes racing across eight threads, and the report of a never-released object when the process
 * exits.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "logging/LogPlatform.h"
#include "platform/utils/Disposable.h"
#include "platform/utils/Ref.h"
#include "platform/winapi/IRegistryApi.h"

using ZRUtils::CDisposableSet;

namespace {

class IWidget : public virtual IDisposable {
public:
    virtual int Value() = 0;
};
// CWidget implements only IWidget, so IGadget is the type that QueryInterface must refuse.
class IGadget : public virtual IDisposable {};

class CWidget : public IDisposableImpl, public IWidget {
public:
    // When destroyed is given, the destructor sets it, so a test can see the deletion without
    // touching the freed object.
    explicit CWidget(bool* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~CWidget() override
    {
        if (m_destroyed) *m_destroyed = true;
    }
    int Value() override { return 42; }

private:
    bool* m_destroyed;
};

}  // namespace

TEST(DisposableTests, CountStartsAtZeroAndLastDisposeDeletes)
{
    bool destroyed = false;
    auto* widget = new CWidget(&destroyed);
    IDisposable* part = &static_cast<IDisposable&>(*widget);
    // A new object holds no reference, so its creator must AddRef before a Release or Dispose can
    // bring the count back to zero.
    EXPECT_EQ(widget->GetRefCount(), 0);
    EXPECT_TRUE(CDisposableSet::Instance().Contains(part));
    EXPECT_EQ(part->AddRef(), 1);
    // AddReference raises the same count as AddRef: 1 becomes 2.
    EXPECT_EQ(part->AddReference(), 2);
    EXPECT_EQ(part->Release(), 1);
    EXPECT_FALSE(destroyed);
    // Dispose from 1 to 0 deletes the widget, so after this only the pointer value is used, never
    // the object.
    EXPECT_EQ(part->Dispose(), 0);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(CDisposableSet::Instance().Contains(part));
}

TEST(DisposableTests, NoAutoDeleteSurvivesZeroAndLeavesTheSetOnDestruction)
{
    IDisposable* part = nullptr;
    {
        CWidget widget;
        // Needed for a stack object: without it, the Dispose to zero below would delete memory the
        // object does not own.
        widget.SetNoAutoDelete(true);
        EXPECT_TRUE(widget.GetNoAutoDelete());
        part = static_cast<IWidget*>(&widget);
        part->AddRef();
        EXPECT_EQ(part->Dispose(), 0);
        EXPECT_TRUE(CDisposableSet::Instance().Contains(part));
        EXPECT_EQ(widget.Value(), 42);
        // Below zero nothing is deleted and the count goes negative.
        EXPECT_EQ(part->Dispose(), -1);
    }
    // The set entry goes away with the destructor, not when the count reaches zero.
    EXPECT_FALSE(CDisposableSet::Instance().Contains(part));
}

TEST(DisposableTests, TypeNameOfTheImplementationClassIsFixed)
{
    CWidget widget;
    widget.SetNoAutoDelete(true);
    // The text is the same for every implementation class, so it cannot tell types apart.
    EXPECT_STREQ(widget.GetTypeName(), "<GetTypeName(): class identification disabled, refer to IDisposableImpl>");
}

TEST(DisposableTests, QueryInterfaceChecksTheTypeAndAddsOneReference)
{
    CWidget widget;
    widget.SetNoAutoDelete(true);
    IDisposable* part = static_cast<IWidget*>(&widget);

    // A null out-pointer is refused before any type check or change to the count.
    EXPECT_EQ(QueryInterface<IWidget>(part, nullptr), E_INVALIDARG);

    // Seeded with a non-null value, so the test can see that a refused query writes null into the
    // out-pointer.
    IGadget* gadget = reinterpret_cast<IGadget*>(&widget);
    EXPECT_EQ(QueryInterface(part, &gadget), E_NOINTERFACE);
    EXPECT_EQ(gadget, nullptr);
    // A refused query adds no reference.
    EXPECT_EQ(widget.GetRefCount(), 0);

    IWidget* asWidget = nullptr;
    EXPECT_EQ(QueryInterface(part, &asWidget), S_OK);
    EXPECT_EQ(asWidget->Value(), 42);
    // A successful query leaves one added reference, which is never released here; auto-delete
    // being off keeps the stack object from being deleted.
    EXPECT_EQ(widget.GetRefCount(), 1);
}

TEST(DisposableTests, RefAssignTakesItsOwnReferenceAndSurvivesSelfAssignment)
{
    bool destroyed = false;
    auto* widget = new CWidget(&destroyed);
    // This extra reference keeps the widget alive through the first Assign, whatever that Assign
    // does to the count.
    widget->AddRef();  // the test's own reference
    {
        ZRUtils::CRef<CWidget> ref;
        ref.Assign(widget);
        EXPECT_EQ(widget->Release(), 1);  // the ref is the only holder now
        // Self-assignment while the ref is the only holder: the widget survives only if the new
        // reference is taken before the old one is released.
        ref.Assign(widget);
        ASSERT_FALSE(destroyed);
        EXPECT_EQ(ref->Value(), 42);
        // AddRef returning 2 shows that self-assignment left the count at 1 and did not raise it
        // to 2.
        EXPECT_EQ(widget->AddRef(), 2);
        widget->Release();
    }
    // The ref's destructor gave up the last reference, which deleted the widget.
    EXPECT_TRUE(destroyed);
}

TEST(DisposableTests, CountsAndTheSetAreSafeAcrossThreads)
{
    // Sizes are compared against this starting value because the set is process-wide and also
    // holds every other live object.
    const std::size_t before = CDisposableSet::Instance().Size();
    auto* shared = new CWidget();
    // This base reference keeps shared alive while the threads move its count; each of the 8 × 500
    // iterations pairs one AddRef with one Dispose, so the count ends back at 1.
    shared->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([shared] {
            for (int i = 0; i < 500; ++i) {
                shared->AddRef();
                // Each iteration also creates and deletes an object of its own, so inserts into
                // and removals from the set race across the threads.
                auto* own = new CWidget();
                own->AddRef();
                own->Dispose();
                shared->Dispose();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shared->GetRefCount(), 1);
    // Every per-thread object has left the set, and only shared remains of the objects made here.
    EXPECT_EQ(CDisposableSet::Instance().Size(), before + 1);
    shared->Dispose();
    EXPECT_EQ(CDisposableSet::Instance().Size(), before);
}

namespace {

// Installed as the debug output sink so that records written at exit go to stderr, where the death
// test matches them.
void DebugToStderr(const std::wstring& text)
{
    std::fputws(text.c_str(), stderr);
}

// Writes the 32-bit number through the registry facade as raw bytes, passing its address and its
// size.
void SetDwordSetting(HKEY key, const wchar_t* name, DWORD value)
{
    ZRWinApi::g_pRegistryApi->SetValue(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// Leaks one counted object and ends the process normally; error records of
// every module reach the debug output, here stderr.
void LeakAndExit()
{
    // Static, because the captureless atexit lambda reads the folder name after this function has
    // returned; mkdtemp fills in the X's in place.
    static char folder[] = "/tmp/zr-leak-XXXXXX";
    ::setenv("TESSFOLD_REGISTRY_DIR", ::mkdtemp(folder), 1);
    // Registered before the object set exists, so it runs after the report.
    std::atexit([] { std::filesystem::remove_all(folder); });
    HKEY key = nullptr;
    ZRWinApi::g_pRegistryApi->RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\QM\\ZR\\Logging", 0, KEY_ALL_ACCESS,
                                              &key, nullptr);
    SetDwordSetting(key, L"LogCategories", 0x80);
    SetDwordSetting(key, L"LogOptions", 0x80000);
    ZRWinApi::g_pRegistryApi->RegCloseKey(key);
    ZRLogging::SetDebugOutputSink(&DebugToStderr);
    (new CWidget())->AddRef();
    // exit rather than a return, so static destructors and atexit handlers run and the widget that
    // still holds a count is reported.
    std::exit(0);
}

}  // namespace

// At exit every object that was never released is reported.
TEST(DisposableDeathTest, LeakedObjectIsReportedAtExit)
{
    // The threadsafe style re-runs the test binary for the child, so the leak and the exit happen
    // in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 0 shows that a leak is reported and does not fail the exit; the pattern matches
    // the report line for a count of 1.
    EXPECT_EXIT(LeakAndExit(), ::testing::ExitedWithCode(0), "\\(##\\) .* remains in object set with ref count of 1");
}
