#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/utils/Disposable.h"

using ZRUtils::CDisposableSet;

namespace {

class IWidget : public virtual IDisposable {
public:
    virtual int Value() = 0;
};
class IGadget : public virtual IDisposable {};

class CWidget : public IDisposableImpl, public IWidget {
public:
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
    EXPECT_EQ(widget->GetRefCount(), 0);
    EXPECT_TRUE(CDisposableSet::Instance().Contains(part));
    EXPECT_EQ(part->AddRef(), 1);
    EXPECT_EQ(part->AddReference(), 2);
    EXPECT_EQ(part->Release(), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(part->Dispose(), 0);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(CDisposableSet::Instance().Contains(part));
}

TEST(DisposableTests, NoAutoDeleteSurvivesZeroAndLeavesTheSetOnDestruction)
{
    IDisposable* part = nullptr;
    {
        CWidget widget;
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
    EXPECT_FALSE(CDisposableSet::Instance().Contains(part));
}

TEST(DisposableTests, TypeNameOfTheImplementationClassIsFixed)
{
    CWidget widget;
    widget.SetNoAutoDelete(true);
    EXPECT_STREQ(widget.GetTypeName(), "<GetTypeName(): class identification disabled, refer to IDisposableImpl>");
}

TEST(DisposableTests, QueryInterfaceChecksTheTypeAndAddsOneReference)
{
    CWidget widget;
    widget.SetNoAutoDelete(true);
    IDisposable* part = static_cast<IWidget*>(&widget);

    EXPECT_EQ(QueryInterface<IWidget>(part, nullptr), E_INVALIDARG);

    IGadget* gadget = reinterpret_cast<IGadget*>(&widget);
    EXPECT_EQ(QueryInterface(part, &gadget), E_NOINTERFACE);
    EXPECT_EQ(gadget, nullptr);
    EXPECT_EQ(widget.GetRefCount(), 0);

    IWidget* asWidget = nullptr;
    EXPECT_EQ(QueryInterface(part, &asWidget), S_OK);
    EXPECT_EQ(asWidget->Value(), 42);
    EXPECT_EQ(widget.GetRefCount(), 1);
}

TEST(DisposableTests, CountsAndTheSetAreSafeAcrossThreads)
{
    const std::size_t before = CDisposableSet::Instance().Size();
    auto* shared = new CWidget();
    shared->AddRef();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([shared] {
            for (int i = 0; i < 500; ++i) {
                shared->AddRef();
                auto* own = new CWidget();
                own->AddRef();
                own->Dispose();
                shared->Dispose();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(CDisposableSet::Instance().Size(), before + 1);
    shared->Dispose();
    EXPECT_EQ(CDisposableSet::Instance().Size(), before);
}
