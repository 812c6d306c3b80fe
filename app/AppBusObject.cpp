#include "app/AppBusObject.h"

AppBusObject::AppBusObject(std::function<void()> showWindow, QObject* parent)
    : QObject(parent)
    , showWindow_(std::move(showWindow))
{
}

void AppBusObject::ShowWindow()
{
    if (showWindow_)
        showWindow_();
}
