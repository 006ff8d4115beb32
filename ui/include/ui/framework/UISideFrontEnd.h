// The generic library side of the boundary: the parent window, the two
// progress dialogs and the current dialog that program notifications go to.
#pragma once

#include <cstdarg>
#include <memory>
#include <mutex>
#include <string>

#include "app/TessfoldBoundary.h"
#include "ui/framework/UIHost.h"

namespace ZRMfcUi {

template <class TAppUI>
class CUISideFrontEnd : public virtual ZRBusinessLogic::IUISide, public TAppUI {
public:
    CUISideFrontEnd(ZRBusinessLogic::IEXESide* exeSide, std::unique_ptr<CParentWindow> parent,
                    ZRTessfoldUI::IDialogFactory& factory)
        : m_exeSide(exeSide),
          m_parent(std::move(parent)),
          m_factory(factory),
          m_progress(factory.CreateProgressWindow(m_parent.get())),
          m_startup(factory.CreateProgressWindow(m_parent.get()))
    {
    }

    const std::wstring& GetName() const override { return m_name; }
    void BeginProgress(int buttonMode) override { m_progress->Show(buttonMode); }
    void EndProgress() override { m_progress->Close(); }
    int BeginStartup() override
    {
        m_progress->Close();
        m_startup->Show(1);
        return 0;
    }
    int EndStartup() override
    {
        m_startup->Close();
        return 0;
    }
    int ExecuteCommand(int, va_list) override { return 87; }
    bool StepProgress(double percent, int hasText, va_list args) override
    {
        const std::wstring text = TakeText(hasText, args);
        const std::wstring* textArg = hasText ? &text : nullptr;
        if (m_startup->HasWindow()) return m_startup->Step(percent, textArg);
        if (m_progress->HasWindow()) return m_progress->Step(percent, textArg);
        return true;
    }
    void* GetParentWindow() override { return m_parent.get(); }

    CParentWindow* GetParent() const { return m_parent.get(); }
    // Gives the parent wrapper back to DestroyUIInstance.
    std::unique_ptr<CParentWindow> ReleaseParent() { return std::move(m_parent); }

protected:
    // Main thread: makes a dialog current; answers the one it replaces.
    CZRDialog* SetCurrentDialog(CZRDialog* dialog)
    {
        std::lock_guard<std::mutex> guard(m_currentLock);
        CZRDialog* previous = m_current;
        m_current = dialog;
        return previous;
    }

    // Any thread: runs fn on the current dialog, if any. The lock is held
    // throughout, so the dialog cannot be replaced and freed meanwhile; a
    // dialog's send returns at once once its window is closing, so the main
    // thread is never kept waiting long.
    template <class Fn>
    auto WithCurrentDialog(Fn fn, decltype(fn(nullptr)) none) -> decltype(fn(nullptr))
    {
        std::lock_guard<std::mutex> guard(m_currentLock);
        return m_current ? fn(m_current) : none;
    }

    static std::wstring TakeText(int hasText, va_list args)
    {
        if (!hasText) return std::wstring();
        va_list copy;
        va_copy(copy, args);
        const wchar_t* text = va_arg(copy, const wchar_t*);
        va_end(copy);
        return text ? std::wstring(text) : std::wstring();
    }

    ZRBusinessLogic::IEXESide* m_exeSide;
    std::unique_ptr<CParentWindow> m_parent;
    ZRTessfoldUI::IDialogFactory& m_factory;
    std::unique_ptr<IProgressWindow> m_progress;
    std::unique_ptr<IProgressWindow> m_startup;

private:
    std::wstring m_name;
    std::mutex m_currentLock;
    CZRDialog* m_current = nullptr;
};

}  // namespace ZRMfcUi
