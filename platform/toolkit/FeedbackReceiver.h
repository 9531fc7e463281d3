#pragma once

// A control that takes feedback notices: two integers, handled at once, on
// the GUI thread, before the sender goes on.
class FeedbackReceiver {
public:
    virtual ~FeedbackReceiver() = default;
    virtual void RaiseFeedback(int first, int second) = 0;
};
