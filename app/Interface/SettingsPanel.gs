// The settings panel and its controls: the sliding toggle switch and the number slider.
