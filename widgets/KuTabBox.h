// The toolkit-independent interface of a tabbed page container: tabs addressed by name (an
// exact match of the text) or by client value (the first tab holding it), hidden, selected
// and renamed through it.
#pragma once

#include "toolkit/KtStr.h"

typedef struct _WidgetRec* Widget;

class KuTabBox {
public:
    virtual ~KuTabBox() {}
    virtual void setTabHidden(const char* name, bool hidden) = 0;
    virtual void setTabHiddenByValue(void* value, bool hidden) = 0;
    virtual bool isTabHidden(const char* name) = 0;
    virtual bool isTabHiddenByValue(void* value) = 0;
    // A null string when no tab is current.
    virtual KtStr currentTabName() = 0;
    // Null when no tab is current.
    virtual void* currentValue() = 0;
    // The name of the first tab holding the value; a null string when none does.
    virtual KtStr tabName(void* value) = 0;
    virtual void selectTab(const char* name, bool notify) = 0;
    virtual void selectTabByValue(void* value, bool notify) = 0;
    virtual void renameTab(void* value, const char* newName) = 0;
    // Hidden tabs included.
    virtual int tabCount() = 0;
    virtual int visibleTabCount() = 0;
    // The outer form; null before creation.
    virtual Widget widget() = 0;
};
