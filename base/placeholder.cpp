namespace vbase {}
