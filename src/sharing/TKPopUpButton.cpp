/*
 * Wraps a QComboBox that fills the control and holds the items itself, so no second copy has to be
 * kept in step. Each tag is stored as its item's user data.
 */
#include "sharing/TKPopUpButton.h"

#include <QComboBox>

TKPopUpButton::TKPopUpButton(const Rect& frame)
    : Control(frame)
    , comboBox_(new QComboBox(this))
{
    comboBox_->setGeometry(0, 0, int(frame.size.width), int(frame.size.height));
    // Qt emits activated for a user's choice, even of the item already current, but not for
    // setCurrentIndex().
    QObject::connect(comboBox_, &QComboBox::activated, this, [this](int) { sendAction(); });
}

void TKPopUpButton::removeAllItems()
{
    comboBox_->clear();
}

void TKPopUpButton::addItemWithTitle(const std::string& title, int tag)
{
    comboBox_->addItem(QString::fromStdString(title), tag);
}

int TKPopUpButton::numberOfItems() const
{
    return comboBox_->count();
}

std::string TKPopUpButton::itemTitleAtIndex(int index) const
{
    return comboBox_->itemText(index).toStdString();
}

int TKPopUpButton::itemTagAtIndex(int index) const
{
    // An index outside the items yields an invalid QVariant, which toInt() turns into 0.
    return comboBox_->itemData(index).toInt();
}

int TKPopUpButton::indexOfSelectedItem() const
{
    return comboBox_->currentIndex();
}

void TKPopUpButton::selectItemAtIndex(int index)
{
    if (index >= 0 && index < comboBox_->count())
        comboBox_->setCurrentIndex(index);
}

std::string TKPopUpButton::titleOfSelectedItem() const
{
    return comboBox_->currentText().toStdString();
}

int TKPopUpButton::selectedTag() const
{
    const int index = indexOfSelectedItem();
    return index < 0 ? 0 : itemTagAtIndex(index);
}

void TKPopUpButton::setFrame(const Rect& frame)
{
    Control::setFrame(frame);
    // The combo box is in no layout, so it must be resized by hand with the control.
    comboBox_->setGeometry(0, 0, int(frame.size.width), int(frame.size.height));
}
