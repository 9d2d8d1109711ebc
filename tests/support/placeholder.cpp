namespace test_support_placeholder {}
