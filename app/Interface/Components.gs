// Small components: the tap measure and the curved text.
