// The toolkit's tab box: a row of tabs it draws itself (rounded frames, shading, a base line
// joined to the current tab, a pop-up menu per tab on request, a child area beside the tabs)
// above a work area that shows the current tab's page only.
#pragma once

#include <X11/Intrinsic.h>

#include <memory>

#include "toolkit/KtArray.h"
#include "toolkit/KtStr.h"
#include "widgets/KuTabBox.h"

class KwArgList;

class KwTabBox : public KuTabBox {
public:
    typedef void (*TabChangedCallback)(KwTabBox* tabBox, void* clientData);
    // Answers false to refuse a selection by the user.
    typedef bool (*MayChangeCallback)(KwTabBox* tabBox, const char* name, void* clientData);

    struct Tab;
    struct Impl;

    KwTabBox();
    ~KwTabBox() override;
    KwTabBox(const KwTabBox&) = delete;
    KwTabBox& operator=(const KwTabBox&) = delete;

    void setTabHidden(const char* name, bool hidden) override;
    void setTabHiddenByValue(void* value, bool hidden) override;
    bool isTabHidden(const char* name) override;
    bool isTabHiddenByValue(void* value) override;
    KtStr currentTabName() override;
    void* currentValue() override;
    KtStr tabName(void* value) override;
    void selectTab(const char* name, bool notify) override;
    void selectTabByValue(void* value, bool notify) override;
    void renameTab(void* value, const char* newName) override;
    int tabCount() override;
    int visibleTabCount() override;
    Widget widget() override { return _form; }

    void setTabChangedCallback(TabChangedCallback callback, void* clientData);
    void setMayChangeCallback(MayChangeCallback callback, void* clientData);

    void addTab(const char* name, void* value, bool hasPopup);
    void removeTab(const char* name);
    void removeTabByValue(void* value);

    void create(Widget parent, const char* name, const KwArgList& args);
    void create(Widget parent, const char* name);

    // Null when no tab matches.
    Widget labelWidget(const char* name);
    Widget popupMenu(const char* name);
    Widget pageWidget(const char* name);
    Widget labelWidgetByValue(void* value);
    Widget popupMenuByValue(void* value);
    Widget pageWidgetByValue(void* value);
    Widget childArea();

    void manage();
    void unmanage();
    bool isManaged();

    void setTabSensitive(const char* name, bool sensitive);
    void setTabSensitiveByValue(void* value, bool sensitive);

    KtDArray<KtStr> tabNames();
    KtArray<void*> tabValues();

private:
    friend struct Impl;
    TabChangedCallback _tabChanged;
    void* _tabChangedData;
    MayChangeCallback _mayChange;
    void* _mayChangeData;
    Widget _form;
    std::unique_ptr<Impl> _impl;
};
