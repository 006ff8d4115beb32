// The framework's message dialog: a caption, a system icon, a text and up to
// three buttons whose labels, results and callbacks its owner sets before it
// runs. Buttons grow to the left to fit their labels.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/framework/DialogWindowExtras.h"
#include "ui/framework/ZRDialog.h"
#include "ui/resources/UIResourceIds.h"

namespace ZRMfcUi {

class CZRGenericError : public CZRDialog, private IDialogHandler {
public:
    static constexpr int kIcon = 15015;
    static constexpr int kText = 15014;
    static constexpr int kButtons[3] = {15011, 15012, 15013};

    // A button's callback: called with its argument when the button is
    // pressed; its answer is the handler's, and the dialog stays open.
    using Callback = int (*)(std::intptr_t argument);

    // Template 508, no parent, the user interface's language.
    explicit CZRGenericError(std::unique_ptr<IDialogWindow> window);
    ~CZRGenericError() override;

    int DoModal() override;
    bool IsWindowVisible() const override;

    // 0 none, 1 error, 2 information, 3 warning, 4 question; others error.
    void SetIconKind(int kind) { m_iconKind = kind; }
    void SetCaptionId(unsigned id) { m_captionId = id; }
    // A string id for the text; 0: the message text is shown.
    void SetMessageId(unsigned id) { m_messageId = id; }
    void SetMessageText(const std::wstring& text) { m_messageText = text; }
    // Button 0, 1 or 2 (controls 15011 to 15013); a label id of 0 hides it.
    void SetButton(int index, unsigned labelId, int result, Callback callback = nullptr, std::intptr_t argument = 0);

private:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    bool OnSysCommand(unsigned command) override;
    void OnNotification(Notification notification) override;
    void WakeUIThread() override;
    void FitButtons();

    std::unique_ptr<IDialogWindow> m_window;
    IDialogWindowExtras* m_extras;
    int m_iconKind = 1;
    unsigned m_captionId = ZRTessfoldUI::IDS_PRODUCT_NAME;
    unsigned m_messageId = 0;
    std::wstring m_messageText;
    unsigned m_labelIds[3] = {0, 0, 0};
    int m_results[3] = {0, 0, 0};
    Callback m_callbacks[3] = {nullptr, nullptr, nullptr};
    std::intptr_t m_arguments[3] = {0, 0, 0};
    bool m_visible = false;
};

}  // namespace ZRMfcUi
