#include "app/MyDocument.h"

#include "app/PictavoViewController.h"

MyDocument::MyDocument() : undoManager_(std::make_unique<TKUndoManager>())
{
}

MyDocument::~MyDocument()
{
    if (pictavoViewController_)
        pictavoViewController_->setUndoManager(nullptr);
    pictavoViewController_.reset();
}

PictavoViewController* MyDocument::pictavoViewController()
{
    if (!pictavoViewController_) {
        pictavoViewController_ = std::make_unique<PictavoViewController>();
        pictavoViewController_->setUndoManager(undoManager_.get());
        pictavoViewController_->awakeFromNib();
    }
    return pictavoViewController_.get();
}

void MyDocument::showWindows()
{
    pictavoViewController()->showWindow();
}

void MyDocument::shouldCloseWindowController()
{
    PictavoViewController* controller = pictavoViewController_.get();
    if (controller && controller->shouldCloseDocument())
        controller->close();
}

bool MyDocument::validateUserInterfaceItem() const
{
    return pictavoViewController_ && pictavoViewController_->state().image != nullptr;
}
